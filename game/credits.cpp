// The credits: a list of lines scrolling up through the screen at a fixed
// speed; the level ends once the whole list has passed.
#include "game/credits.h"

#include <stdio.h>
#include <string.h>

#include "game/font3d.h"
#include "game/game.h"
#include "game/main.h"
#include "game/text.h"

struct credit_s Credit[CREDIT_ROWS];
int32_t CREDITCOUNT;
float credit_speed = 0.333f;
float credit_time;

// A line's height: its size as a fraction of the 3D font's cell at scale
// 1, which is 0.2 panel units high.
static float credit_height(const credit_s &line)
{
    return 2.0f * (float)line.size / 1000.0f;
}

void InitCredits(void)
{
    float sum = 0.0f;
    int n = 0;
    while (n < CREDIT_ROWS && Credit[n].size > 0)
        sum += credit_height(Credit[n++]);
    CREDITCOUNT = n;
    credit_time = (sum + 2.0f) / credit_speed;
}

void DrawCredits(void)
{
    float y = GameTimer.seconds * credit_speed - 1.0f;
    for (int i = 0; i < CREDITCOUNT && i < CREDIT_ROWS; i++) {
        const credit_s &line = Credit[i];
        if (line.text && y > -1.5f && y < 1.7f) {
            snprintf(tbuf, sizeof tbuf, "%s", line.text);
            if (Game.language == 99)
                AddSpacesIntoText(tbuf, sizeof tbuf, SPACE_ALL);
            float s = (float)line.size / 100.0f;
            float w = strcmp(line.text, "SR. MANAGER OF PUBLIC RELATIONS") == 0 ? 0.95f : 1.0f;
            Text3D(tbuf, 0.0f, y, 1.0f, s * w, s, 2.0f * s, FONT3D_TOP, line.colour);
        }
        y -= credit_height(line);
    }
}
