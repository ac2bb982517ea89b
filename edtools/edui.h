// The in-game editor's menus, items and styles.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct eduigradread_s {
    int32_t raw[8]; // 0
};
OM_LAYOUT(struct eduigradread_s, 32, 4, 32, 4);

struct eduigradstage_s {
    struct eduigradstage_s *next; // 0
    struct eduigradstage_s *prev; // 4 (host 8)
    uint8_t raw8[20];             // 8 (host 16)
};
OM_LAYOUT(struct eduigradstage_s, 28, 4, 40, 8);

struct eduiitem_s {
    struct eduiitem_s *next; // 0
    struct eduiitem_s *prev; // 4 (host 8)
    uint8_t raw8[4];         // 8 (host 16)
    union {                  // 12 (host 24); never converted (editor only)
        void *ptr;
        int32_t value;
    };
    uint8_t raw16[16];       // 16 (host 32)
    char *text;              // 32 (host 48)
    uint8_t raw36[16];       // 36 (host 56)
    void (*press)(void);     // 52 (host 72)
    void (*process)(void);   // 56 (host 80)
    void (*render)(void);    // 60 (host 88)
    void (*destroy)(void);   // 64 (host 96)
    union {                  // 68 (host 104); never converted (editor only)
        struct {
            void *ptr;
            uint8_t raw[268];
        } item;
        uint8_t bytes[272];
    } u;
};
OM_LAYOUT(struct eduiitem_s, 340, 4, 384, 8);

struct eduimenu_s {
    struct eduiitem_s *head;    // 0
    struct eduiitem_s *tail;    // 4 (host 8)
    struct eduiitem_s *current; // 8 (host 16)
    struct eduiitem_s *cursor;  // 12 (host 24)
    uint8_t raw16[16];          // 16 (host 32)
    void *font;                 // 32 (host 48)
    void (*cancel)(void);       // 36 (host 56)
    char *title;                // 40 (host 64)
    struct eduimenu_s *child;   // 44 (host 72)
    struct eduimenu_s *parent;  // 48 (host 80)
    char titlebuf[];            // 52 (host 88); never converted (editor only)
};
OM_LAYOUT(struct eduimenu_s, 52, 4, 88, 8);

struct eduistyle_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct eduistyle_s, 16, 4, 16, 4);
