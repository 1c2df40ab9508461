/* A frame loop of the kind a game's main CPU runs, in plain integer C: a level unpacked
   from run-length data, objects driven by a switch-based state machine with 16.16
   fixed-point motion and sine-table look-ups, tile and object collisions, a display list
   kept sorted by depth, the background and the sprites copied into a frame buffer, a
   score table sorted now and then, and a table-driven CRC over what was drawn.

   Everything the run depends on is set up by game_mix_run itself, so it can be called
   again; nothing depends on the host's word size or byte order. It keeps to what C and C++
   share, since the host build goes through the project's C++ compiler. Pixel buffers are long
   arrays so that block copies may move longs; they are only ever read back by byte. */
#include "game_mix.h"

/* The sizes lean on one another. MAP_H must stay a power of two because collide_objects masks with
   MAP_H - 1, WORLD_W and SCREEN_W must divide by 4 for the long arrays, and SCREEN_H must divide
   by 8 for the checksum bands. */
enum {
    FRAMES = 24,
    OBJECTS = 32,
    MAP_W = 30, /* tiles of 8x8 pixels */
    MAP_H = 16,
    WORLD_W = MAP_W * 8,
    WORLD_H = MAP_H * 8,
    SCREEN_W = 64,
    SCREEN_H = 48,
    SCORES = 96,
    SPRITES = 8,
};

/* Multiplies rather than shifts, so that negative pixel counts stay well defined. */
#define FX(pixels) ((int32_t)(pixels) * 65536)
#define GRAVITY (FX(1) / 4)

/* ---- constant tables ---- */

/* sin(i * pi / 128) in Q14, i = 0..64. */
static const int16_t quarter_sine[65] = {
    0,     402,   804,   1205,  1606,  2006,  2404,  2801,  3196,  3590,  3981,  4370,  4756,
    5139,  5520,  5897,  6270,  6639,  7005,  7366,  7723,  8076,  8423,  8765,  9102,  9434,
    9760,  10080, 10394, 10702, 11003, 11297, 11585, 11866, 12140, 12406, 12665, 12916, 13160,
    13395, 13623, 13842, 14053, 14256, 14449, 14635, 14811, 14978, 15137, 15286, 15426, 15557,
    15679, 15791, 15893, 15986, 16069, 16143, 16207, 16261, 16305, 16340, 16364, 16379, 16384,
};

enum { SOLID = 1, HAZARD = 2, BOUNCY = 4, PICKUP = 8 };
/* Indexed by tile number, so tile 3 is solid and bouncy while tile 5 is a pickup. Tile 1 must stay
   solid, since tile_at returns it for places outside the world. */
static const uint8_t tile_flags[16] = {
    0, SOLID, SOLID, SOLID | BOUNCY, HAZARD, PICKUP, 0, SOLID, 0, 0, SOLID, HAZARD, PICKUP, 0, SOLID, 0,
};

/* The level, as (count, tile) runs row by row. */
static const uint8_t level_runs[] = {
    30, 1, 1, 2, 3, 0, 1, 5, 5, 0,  1, 5, 5, 0, 1, 5,  5, 0, 1, 5, 6, 0, 2, 2,  28, 0, 2, 2,
    4,  0, 2, 7, 1, 3, 6, 7, 1, 3,  5, 0, 1, 7, 1, 3,  5, 7, 2, 0, 2, 2, 28, 0, 2,  2, 3, 0,
    1,  5, 5, 0, 1, 5, 5, 0, 1, 5,  5, 0, 1, 5, 6, 0,  2, 2, 12, 0, 4, 10, 1, 0, 1, 14, 10, 0,
    2,  2, 2, 0, 4, 7, 1, 3, 2, 7,  5, 0, 6, 7, 1, 3,  3, 7, 4, 0, 2, 2, 28, 0, 2, 2,  3, 0,
    1,  5, 5, 0, 1, 5, 5, 0, 1, 5,  5, 0, 1, 5, 6, 0,  2, 2, 28, 0, 2, 2, 2, 0, 2, 7,  5, 0,
    4,  7, 1, 3, 5, 7, 5, 0, 2, 7,  2, 0, 2, 2, 28, 0, 2, 2, 3, 0, 1, 5, 3, 0, 4, 4,  4, 0,
    1,  5, 3, 0, 3, 11, 6, 0, 2, 2, 28, 0, 1, 2, 30, 1,
};

/* 1-bit sprite shapes, one byte per row, leftmost pixel in bit 7. */
static const uint8_t sprite_shapes[SPRITES][8] = {
    {0x18, 0x3C, 0x7E, 0xDB, 0xFF, 0x24, 0x5A, 0xA5}, {0x3C, 0x42, 0xA5, 0x81, 0xA5, 0x99, 0x42, 0x3C},
    {0x10, 0x38, 0x7C, 0xFE, 0x38, 0x38, 0x28, 0x6C}, {0x81, 0x42, 0x3C, 0x5A, 0x7E, 0x3C, 0x42, 0x81},
    {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC0, 0x80}, {0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF},
    {0x00, 0x66, 0xFF, 0xFF, 0x7E, 0x3C, 0x18, 0x00}, {0x1C, 0x22, 0x41, 0x41, 0x41, 0x22, 0x1C, 0x08},
};

/* Digits 0-9 in a 3x5 font, three bits per row. */
static const uint16_t digit_font[10] = {
    075557, 026222, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717,
};

/* The player's stick and buttons, one entry per frame, repeating. */
enum { IN_LEFT = 1, IN_RIGHT = 2, IN_JUMP = 4, IN_FIRE = 8 };
/* Bits combine: 6 is right and jump, 9 is left and fire. */
static const uint8_t input_script[32] = {
    2, 2, 2, 6, 2, 2, 0,  0, 1, 1, 9, 1, 1, 5, 1, 0,
    8, 2, 2, 2, 10, 2, 4, 0, 1, 1, 1, 1, 12, 0, 2, 2,
};

/* Operand pairs that reach every path of the compiler's multiply and divide helpers:
   divisors on both sides of 0x10000 and above 2^31, negative operands either side,
   dividends with the top bit set, and remainders that meet the divisor exactly. (No signed pair divides the most negative long by -1.) */
static const uint32_t arithmetic_cases[][2] = {
    {0, 1},
    {1, 1},
    {0xFFFFFFFFu, 1},
    {0xFFFFFFFFu, 0xFFFFu},
    {0xFFFFFFFFu, 0x10000u},
    {0x7FFFFFFFu, 0x10001u},
    {0x80000000u, 0x80000001u},
    {0xFFFFFFFEu, 0xFFFFFFFFu},
    {0x12345678u, 0x9ABCu},
    {0x9ABCDEF0u, 0x12345u},
    {0xFFFF0000u, 0xFFFFu},
    {0x80000000u, 3},
    {100, 7},
    {5, 0xFFFFFFF9u},           /* 5, -7 */
    {0xFFFFFF9Cu, 7},           /* -100, 7 */
    {0xFFFFFF9Cu, 0xFFFFFFF9u}, /* -100, -7 */
    {0xC0000000u, 0x7FFFFFFFu},
    {0x00FFFFFFu, 0xFFFFFF00u},
    {0xFFFFFFFFu, 0x10001u}, /* exact multiples of a long divisor */
    {0x80000000u, 0x80000000u},
};

/* Shell sort gaps, largest first. */
static const uint8_t sort_gaps[] = {57, 23, 10, 4, 1};

/* ---- state ---- */

enum { ST_SPAWN, ST_PATROL, ST_CHASE, ST_JUMP, ST_FALL, ST_HIT, ST_DEAD, ST_RESPAWN, ST_PLAYER };

/* The value order of state matters: collide_objects treats those below ST_HIT as open to a hit.
   sprite must stay below SPRITES and flip must be 0 or 1, as render indexes sprite_pixels with
   both. */
typedef struct {
    int32_t x, y, vx, vy; /* 16.16 pixels */
    int16_t hp, speed;    /* speed in 8.8 pixels per frame */
    uint8_t state, timer, angle, sprite, flip, kind;
} object_t;

static uint8_t map[MAP_H][MAP_W];
/* The whole level drawn once as pixels. It must be redrawn through draw_background_tile wherever
   map changes, or the picture and the collisions drift apart. */
static uint32_t background[WORLD_H][WORLD_W / 4];
static uint32_t frame[SCREEN_H][SCREEN_W / 4];
static uint8_t tile_pixels[16][8][8];
static uint8_t sprite_pixels[SPRITES][2][8][8]; /* [shape][flipped][row][column] */
static uint8_t reversed_bits[256];
static uint32_t crc_table[256];
static object_t objects[OBJECTS];
static uint8_t display_order[OBJECTS];
/* Indexed by object number, not by place in display_order. */
static int16_t screen_x[OBJECTS], screen_y[OBJECTS];
static uint32_t scores[SCORES];
static uint32_t rng_state;
static uint32_t crc;
static uint32_t score, hits, shots;
static int32_t camera_x, camera_y;

/* ---- helpers ---- */

static uint16_t rng_next(void) {
    /* The multiplication wraps modulo 2^32. The upper half is returned because the low bits of
       such a generator repeat after short periods. */
    rng_state = rng_state * 1103515245u + 12345u;
    return (uint16_t)(rng_state >> 16);
}

static uint32_t rng_long(void) {
    /* The high half is drawn in its own statement to fix the order of the two calls; within one
       expression the compiler could choose either order and the builds could differ. */
    uint32_t high = rng_next();
    return high << 16 | rng_next();
}

static int16_t sine(uint8_t angle) {
    /* A full turn is 256 steps. Bit 6 mirrors the index and bit 7 negates: angle 80 gives i = 16
       and reads quarter_sine[48] = 15137, and angle 208 gives -15137. Angle 64 reads entry 64,
       which is why the table has 65 entries. */
    const uint8_t i = angle & 63;
    const int16_t v = (angle & 64) ? quarter_sine[64 - i] : quarter_sine[i];
    return (angle & 128) ? (int16_t)-v : v;
}

static int16_t cosine(uint8_t angle) { return sine((uint8_t)(angle + 64)); }

static int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

/* Signed modulo into 0..m-1. */
static int32_t wrap(int32_t v, int32_t m) {
    /* The remainder takes the sign of v, so a negative one is lifted by m: wrap(-1, m) gives m -
       1. m must be positive. */
    const int32_t r = v % m;
    return r < 0 ? r + m : r;
}

/* Adds neighbouring bits in fields of 2, then 4, then 8 bits. For 0xFFFF the steps are 0xAAAA,
   0x4444 and 0x0808, and the last line adds the two bytes to 16, which is why the final mask needs
   five bits. */
static unsigned popcount16(uint16_t v) {
    v = (uint16_t)(v - ((v >> 1) & 0x5555));
    v = (uint16_t)((v & 0x3333) + ((v >> 2) & 0x3333));
    v = (uint16_t)((v + (v >> 4)) & 0x0F0F);
    return (v + (v >> 8)) & 0x1F;
}

/* Copies n bytes, by longs, words or bytes as the two addresses allow. */
static void copy_block(uint8_t *dst, const uint8_t *src, uint32_t n) {
    /* The OR has a low bit set if either address has it, so one test covers both. The 68000 faults
       on a word or long access at an odd address, hence the byte path. Copying runs forwards, so
       the blocks must not overlap with dst above src. */
    const uintptr_t both = (uintptr_t)dst | (uintptr_t)src;
    if ((both & 3) == 0) {
        uint32_t *d = (uint32_t *)dst;
        const uint32_t *s = (const uint32_t *)src;
        for (; n >= 16; n -= 16) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = s[3];
            d += 4;
            s += 4;
        }
        /* Takes the longs left after the blocks of 16; up to three remaining bytes fall through to
           the byte loop at the end. */
        for (; n >= 4; n -= 4) *d++ = *s++;
        dst = (uint8_t *)d;
        src = (const uint8_t *)s;
    } else if ((both & 1) == 0) {
        uint16_t *d = (uint16_t *)dst;
        const uint16_t *s = (const uint16_t *)src;
        for (; n >= 2; n -= 2) *d++ = *s++;
        dst = (uint8_t *)d;
        src = (const uint8_t *)s;
    }
    while (n--) *dst++ = *src++;
}

static void fill_longs(uint32_t *dst, uint32_t value, uint32_t count) {
    while (count--) *dst++ = value;
}

/* Takes and returns the raw running value with no final inversion, so calls can be chained over
   separate blocks. build_tables must have filled crc_table first. */
static uint32_t crc_bytes(uint32_t c, const uint8_t *p, uint32_t n) {
    while (n--) c = crc_table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

static uint8_t tile_at(int32_t px, int32_t py) {
    /* The solid border tile also gives objects a floor at the bottom edge: at y = WORLD_H - 8 the
       probe 8 pixels lower falls outside the world. */
    if (px < 0 || py < 0 || px >= WORLD_W || py >= WORLD_H) return 1;
    return map[py >> 3][px >> 3];
}

/* ---- set-up ---- */

static void build_tables(void) {
    for (unsigned i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[i] = c;
        uint8_t r = 0;
        /* Bit k of i is pushed in from the right, so the lowest bit ends up highest: 0x01 becomes
           0x80. */
        for (int k = 0; k < 8; ++k) r = (uint8_t)(r << 1 | ((i >> k) & 1));
        reversed_bits[i] = r;
    }
    for (unsigned t = 0; t < 16; ++t)
        for (unsigned row = 0; row < 8; ++row) {
            /* Derives a fixed pattern from tile and row. Tile 1, row 0 gives 0x25 ^ 0x5A = 0x7F,
               so its first pixel is 0 and the other seven are 0x11. Tile 0 stays blank whatever
               the bits. */
            const uint8_t bits = (uint8_t)((t * 37u + row * 11u) ^ (0x5Au >> (row & 3)));
            for (unsigned col = 0; col < 8; ++col)
                tile_pixels[t][row][col] = ((bits >> (7 - col)) & 1) && t ? (uint8_t)(0x10 | t) : 0;
        }
    for (unsigned s = 0; s < SPRITES; ++s)
        for (unsigned row = 0; row < 8; ++row) {
            const uint8_t shape = sprite_shapes[s][row];
            /* Needs reversed_bits, so this loop must come after the one that fills it. */
            const uint8_t mirrored = reversed_bits[shape];
            for (unsigned col = 0; col < 8; ++col) {
                /* Bit 7 keeps a drawn pixel from being 0, which draw_sprite takes as transparent.
                   The shape number sits in bits 3 to 5 and the shade, 0 to 6, below it: shape 2
                   with row + col = 9 gives 0x92. */
                const uint8_t colour = (uint8_t)(0x80 | s << 3 | (row + col) % 7);
                sprite_pixels[s][0][row][col] = ((shape >> (7 - col)) & 1) ? colour : 0;
                sprite_pixels[s][1][row][col] = ((mirrored >> (7 - col)) & 1) ? colour : 0;
            }
        }
}

static void unpack_level(void) {
    /* Must run again for each game, because pickups clear cells of the map. Filling stops at the
       end of the map or of the runs, whichever comes first, and leftover cells become 0. */
    uint8_t *cell = &map[0][0];
    uint8_t *const end = cell + sizeof map;
    for (unsigned i = 0; i + 1 < sizeof level_runs && cell < end; i += 2)
        for (unsigned n = level_runs[i]; n && cell < end; --n) *cell++ = level_runs[i + 1];
    while (cell < end) *cell++ = 0;
}

static void draw_background_tile(unsigned tx, unsigned ty) {
    const uint8_t tile = map[ty][tx];
    for (unsigned row = 0; row < 8; ++row)
        copy_block((uint8_t *)background[ty * 8 + row] + tx * 8, tile_pixels[tile][row], 8);
}

static void spawn_objects(void) {
    for (unsigned i = 0; i < OBJECTS; ++i) {
        object_t *o = &objects[i];
        /* Positions fall at x 8 to 231 and y 8 to 111. The order of the random draws in this loop
           is part of the result: moving one changes the checksum. */
        o->x = FX(8 + rng_long() % (WORLD_W - 16));
        o->y = FX(8 + rng_long() % (WORLD_H - 24));
        o->vx = o->vy = 0;
        o->hp = (int16_t)(4 + (rng_next() & 7));
        o->speed = (int16_t)(0x80 + (rng_next() & 0x17F));
        o->state = ST_SPAWN;
        /* Ranges from 1 to 16. It must not be 0, since ST_SPAWN decrements before testing and a
           zero byte would wrap to 255. */
        o->timer = (uint8_t)(1 + (rng_next() & 15));
        o->angle = (uint8_t)rng_next();
        o->sprite = (uint8_t)(1 + i % (SPRITES - 1));
        o->flip = 0;
        o->kind = (uint8_t)(i & 3);
        display_order[i] = (uint8_t)i;
    }
    /* Overrides object 0 after the loop, so the player uses up the same random draws as the
       others. Sprite 0 is left to it, as the loop hands out 1 to 7. */
    objects[0].state = ST_PLAYER;
    objects[0].sprite = 0;
    objects[0].speed = 0x180;
    objects[0].hp = 99;
}

/* ---- per frame ---- */

static void update_player(object_t *o, uint8_t input) {
    /* An 8.8 speed times 256 is 16.16, so 0x180 moves 1.5 pixels a frame. Left wins if both
       directions are held; with neither, the velocity shrinks by a quarter each frame. */
    if (input & IN_LEFT) o->vx = -(int32_t)o->speed * 256, o->flip = 1;
    else if (input & IN_RIGHT) o->vx = (int32_t)o->speed * 256, o->flip = 0;
    else o->vx = o->vx * 3 / 4;
    /* A jump needs a solid tile 8 pixels below the object's top left corner. Gravity is added
       straight after, so the first step up is 2.75 pixels. */
    if ((input & IN_JUMP) && (tile_flags[tile_at(o->x >> 16, (o->y >> 16) + 8)] & SOLID)) o->vy = -FX(3);
    o->vy += GRAVITY;
    if (input & IN_FIRE) ++shots;
}

static void update_enemy(object_t *o, const object_t *player) {
    /* Whole pixels, rounded down. This and the other shifts of negative values must be arithmetic
       for both builds to agree. */
    const int32_t dx = (player->x - o->x) >> 16;
    const int32_t dy = (player->y - o->y) >> 16;
    const int32_t distance = abs32(dx) + abs32(dy);
    switch (o->state) {
    case ST_SPAWN:
        if (--o->timer == 0) o->state = ST_PATROL;
        break;
    case ST_PATROL:
        /* Turns by -3 to +4 steps, wrapping within the byte. */
        o->angle = (uint8_t)(o->angle + (rng_next() & 7) - 3);
        /* 8.8 times Q14 leaves 22 fraction bits, and the shift by 6 brings that to 16.16: speed
           0x100 at angle 0 gives 65536, one pixel. */
        o->vx = ((int32_t)o->speed * cosine(o->angle)) >> 6;
        o->vy = ((int32_t)o->speed * sine(o->angle)) >> 6;
        if (distance < 40) o->state = ST_CHASE;
        else if ((rng_next() & 63) == 0) o->state = ST_JUMP;
        break;
    case ST_CHASE:
        /* The + 1 avoids dividing by zero when both stand on the same pixel. With dx = 3, dy = 0
           and speed 0x100 the result is 49152, three quarters of a pixel. */
        o->vx = dx * o->speed * 256 / (distance + 1);
        o->vy = dy * o->speed * 256 / (distance + 1);
        o->flip = dx < 0;
        /* Chasing starts below 40 pixels but ends above 80, so an object near one limit does not
           flicker between the two states. */
        if (distance > 80) o->state = ST_PATROL;
        break;
    case ST_JUMP:
        o->vy = -FX(3);
        o->state = ST_FALL;
        break;
    case ST_FALL:
        o->vy += GRAVITY;
        /* The cap of 4 pixels a frame is half a tile, so a falling object cannot skip over a
           floor. */
        if (o->vy > FX(4)) o->vy = FX(4);
        if (tile_flags[tile_at(o->x >> 16, (o->y >> 16) + 8)] & SOLID) {
            o->vy = 0;
            o->state = ST_PATROL;
        }
        break;
    case ST_HIT:
        /* The sign flips and the size halves each frame, so a hit object shakes with dying
           strength until its timer runs out. */
        o->vx = -o->vx / 2;
        o->vy = -o->vy / 2;
        if (--o->timer == 0) {
            /* The damage lands at the end of the hit, not at the collision. The timer of 20 set
               below serves ST_DEAD; ST_PATROL does not read it. */
            o->hp = (int16_t)(o->hp - 3);
            o->state = o->hp <= 0 ? ST_DEAD : ST_PATROL;
            o->timer = 20;
        }
        break;
    case ST_DEAD:
        o->vx = o->vy = 0;
        if (--o->timer == 0) o->state = ST_RESPAWN;
        break;
    case ST_RESPAWN:
        /* Only place, health, timer and state are renewed; speed, sprite and kind last for the
           whole run. */
        o->x = FX(8 + rng_long() % (WORLD_W - 16));
        o->y = FX(8 + rng_long() % (WORLD_H - 24));
        o->hp = (int16_t)(4 + (rng_next() & 7));
        o->timer = 10;
        o->state = ST_SPAWN;
        break;
    default:
        break;
    }
}

/* Moves an object one frame and lets the tiles it enters act on it. */
static void move_object(object_t *o) {
    const int32_t old_x = o->x, old_y = o->y;
    /* The world wraps sideways but is clamped at top and bottom. */
    o->x = wrap(o->x + o->vx, FX(WORLD_W));
    o->y = o->y + o->vy;
    if (o->y < FX(0)) o->y = 0;
    if (o->y > FX(WORLD_H - 8)) o->y = FX(WORLD_H - 8);
    /* The tile test uses the sprite's centre. px can reach 243, past the right edge, where tile_at
       answers with the solid tile and the move is undone. */
    const int32_t px = (o->x >> 16) + 4, py = (o->y >> 16) + 4;
    const uint8_t tile = tile_at(px, py);
    const uint8_t flags = tile_flags[tile];
    if (flags & SOLID) {
        /* Both axes go back even if just one was blocked. A plain solid tile then stops vertical
           motion but keeps vx, while a bouncy one reverses both. */
        o->x = old_x;
        o->y = old_y;
        if (flags & BOUNCY) {
            o->vx = -o->vx;
            o->vy = -o->vy;
        } else {
            o->vy = 0;
        }
    }
    /* Costs one point per frame and stops at 0. It does not change the state: an enemy dies when
       ST_HIT runs out with no health left. */
    if ((flags & HAZARD) && o->state != ST_DEAD && o->hp > 0) o->hp = (int16_t)(o->hp - 1);
    if ((flags & PICKUP) && o->state == ST_PLAYER) {
        /* These indexes are within the map, because places outside it read as tile 1, which is no
           pickup. */
        const unsigned tx = (unsigned)px >> 3, ty = (unsigned)py >> 3;
        /* Tile 5 is worth 150 and tile 12 is worth 220. The cell is then cleared and redrawn so
           that it counts once. */
        score += 100u + tile * 10u;
        map[ty][tx] = 0;
        draw_background_tile(tx, ty);
    }
}

/* Pairs of objects closer than a sprite: both are hit; rows with many objects shake the
   random sequence. */
static void collide_objects(void) {
    int16_t px[OBJECTS], py[OBJECTS];
    uint16_t row_mask[MAP_H] = {0};
    for (unsigned i = 0; i < OBJECTS; ++i) {
        px[i] = (int16_t)(objects[i].x >> 16);
        py[i] = (int16_t)(objects[i].y >> 16);
        /* Each bit stands for a strip 16 pixels wide, so the count below is of occupied strips in
           a tile row; several objects in one strip count once. */
        row_mask[(py[i] >> 3) & (MAP_H - 1)] |= (uint16_t)(1u << ((px[i] >> 4) & 15));
    }
    for (unsigned r = 0; r < MAP_H; ++r)
        if (popcount16(row_mask[r]) > 3) rng_state ^= (uint32_t)row_mask[r] << r;
    for (unsigned i = 0; i < OBJECTS; ++i) {
        if (objects[i].state == ST_DEAD) continue;
        for (unsigned j = i + 1; j < OBJECTS; ++j) {
            const int dx = px[i] - px[j], dy = py[i] - py[j];
            if (dx > 6 || dx < -6 || dy > 6 || dy < -6 || objects[j].state == ST_DEAD) continue;
            /* The player's touches count on each frame they last, even while the other object is
               already in ST_HIT. */
            if (i == 0) {
                ++hits;
                score += 25;
            }
            object_t *pair[2] = {&objects[i], &objects[j]};
            for (unsigned k = 0; k < 2; ++k)
                if (pair[k]->state < ST_HIT) {
                    pair[k]->state = ST_HIT;
                    pair[k]->timer = 8;
                }
        }
    }
}

/* Keeps the display order sorted by height on screen (mostly sorted from the last frame). */
static void sort_display_list(void) {
    /* Insertion sort, close to linear on nearly sorted input. The strict comparison keeps equal
       heights in their former order, and objects lower on the screen are drawn later, on top. */
    for (unsigned i = 1; i < OBJECTS; ++i) {
        const uint8_t moving = display_order[i];
        const int32_t key = objects[moving].y;
        unsigned j = i;
        while (j > 0 && objects[display_order[j - 1]].y > key) {
            display_order[j] = display_order[j - 1];
            --j;
        }
        display_order[j] = moving;
    }
}

static void follow_camera(const object_t *player) {
    /* Centres the view on the player, then clamps it to the world. render relies on the clamp to
       stay inside background. */
    int32_t cx = (player->x >> 16) - SCREEN_W / 2, cy = (player->y >> 16) - SCREEN_H / 2;
    if (cx < 0) cx = 0;
    if (cx > WORLD_W - SCREEN_W) cx = WORLD_W - SCREEN_W;
    if (cy < 0) cy = 0;
    if (cy > WORLD_H - SCREEN_H) cy = WORLD_H - SCREEN_H;
    camera_x = cx;
    camera_y = cy;
}

/* Draws the 8x8 pixels (row by row, 0 transparent) at screen place x, y, clipped. */
static void draw_sprite(int32_t x, int32_t y, const uint8_t *pixels) {
    for (int32_t row = 0; row < 8; ++row) {
        const int32_t sy = y + row;
        if (sy < 0 || sy >= SCREEN_H) continue;
        uint8_t *line = (uint8_t *)frame[sy];
        for (int32_t col = 0; col < 8; ++col) {
            const int32_t sx = x + col;
            const uint8_t p = pixels[row * 8 + col];
            if (p && sx >= 0 && sx < SCREEN_W) line[sx] = p;
        }
    }
}

static void draw_number(uint32_t value, int32_t x, int32_t y) {
    /* Works from the last digit leftwards, 4 pixels per digit; testing at the end lets 0 print one
       digit. There is no clipping, so the caller must keep all five rows and the rightmost digit
       on the screen. */
    do {
        const uint16_t glyph = digit_font[value % 10];
        for (int32_t row = 0; row < 5; ++row) {
            uint8_t *line = (uint8_t *)frame[y + row];
            /* Brings the row's three bits to the bottom, the top row coming from the highest octal
               digit: 071111 is a full bar over four right-hand dots. */
            const unsigned bits = glyph >> (12 - 3 * row);
            for (int32_t col = 0; col < 3; ++col)
                if ((bits >> (2 - col)) & 1) line[x + col] = 0xFF;
        }
        value /= 10;
        x -= 4;
    } while (value && x >= 0);
}

static void render(void) {
    fill_longs(&frame[0][0], 0, sizeof frame / 4);
    /* camera_x decides which path copy_block takes: multiples of 4 copy longs, other even values
       words, and odd values bytes. */
    for (int32_t row = 0; row < SCREEN_H; ++row)
        copy_block((uint8_t *)frame[row], (const uint8_t *)background[camera_y + row] + camera_x, SCREEN_W);
    for (unsigned k = 0; k < OBJECTS; ++k) {
        const unsigned i = display_order[k];
        const object_t *o = &objects[i];
        /* Stored before the blink test below, because game_mix_run folds these into its checksum
           for dead objects too. */
        screen_x[i] = (int16_t)((o->x >> 16) - camera_x);
        screen_y[i] = (int16_t)((o->y >> 16) - camera_y);
        if (o->state == ST_DEAD && (o->timer & 2)) continue;
        draw_sprite(screen_x[i], screen_y[i], &sprite_pixels[o->sprite][o->flip][0][0]);
    }
    draw_number(score, SCREEN_W - 4, 1);
}

/* A radar: every object's place relative to the player, divided by its depth. */
static uint32_t radar(const object_t *player) {
    uint32_t sum = 0;
    for (unsigned i = 1; i < OBJECTS; ++i) {
        const int32_t dx = (objects[i].x - player->x) / 256; /* 8.8 pixels */
        /* Heights lie between 0 and 120, so the depth is 136 to 376 and the division below cannot
           meet zero. An object level with the player and 10 pixels right gives 2560 * 64 / 256 =
           640. */
        const int32_t depth = ((objects[i].y - player->y) >> 16) + 2 * WORLD_H;
        const int32_t rx = dx * 64 / depth;
        sum = sum * 31u + (uint32_t)rx;
    }
    return sum;
}

static void sort_scores(void) {
    /* sizeof counts the gaps because they are bytes. The last gap must be 1: that pass is a plain
       insertion sort, which guarantees the final order, highest first. */
    for (unsigned g = 0; g < sizeof sort_gaps; ++g) {
        const unsigned gap = sort_gaps[g];
        for (unsigned i = gap; i < SCORES; ++i) {
            const uint32_t v = scores[i];
            unsigned j = i;
            /* j >= gap has to be tested first, since j - gap is unsigned and would wrap. */
            while (j >= gap && scores[j - gap] < v) {
                scores[j] = scores[j - gap];
                j -= gap;
            }
            scores[j] = v;
        }
    }
}

/* b must not be 0. The same bits go through unsigned and signed division: 0xFFFFFF9C by 7 gives
   613566742 remainder 2, then -14 remainder -2. */
static uint32_t fold_arithmetic(uint32_t sum, uint32_t a, uint32_t b) {
    const int32_t sa = (int32_t)a, sb = (int32_t)b;
    sum = sum * 31u + a * b;
    sum = sum * 31u + a / b;
    sum = sum * 31u + a % b;
    /* This quotient does not fit in 32 bits and is undefined in C, so the signed half is left out. */
    if (sa == -2147483647 - 1 && sb == -1) return sum;
    sum = sum * 31u + (uint32_t)(sa / sb);
    return sum * 31u + (uint32_t)(sa % sb);
}

/* The table above, then random pairs of random widths. */
static uint32_t arithmetic_checks(void) {
    uint32_t sum = 0;
    for (unsigned i = 0; i < sizeof arithmetic_cases / sizeof arithmetic_cases[0]; ++i)
        sum = fold_arithmetic(sum, arithmetic_cases[i][0], arithmetic_cases[i][1]);
    for (unsigned i = 0; i < 64; ++i) {
        const uint32_t a = rng_long() >> (rng_next() & 31), b = rng_long() >> (rng_next() & 31);
        /* The shift can leave b at 0; such a pair is dropped, though its random draws are already
           spent. */
        if (b) sum = fold_arithmetic(sum, a, b);
    }
    return sum;
}

uint32_t game_mix_run(void) {
    rng_state = 0x1234567u;
    crc = 0xFFFFFFFFu;
    score = hits = shots = 0;
    /* Order matters here: tiles need the pixel tables and the unpacked map before they can be
       drawn, and the random draws must follow the reset of rng_state. */
    build_tables();
    unpack_level();
    for (unsigned ty = 0; ty < MAP_H; ++ty)
        for (unsigned tx = 0; tx < MAP_W; ++tx) draw_background_tile(tx, ty);
    spawn_objects();
    for (unsigned i = 0; i < SCORES; ++i) scores[i] = rng_long() % 100000u;

    uint32_t radar_sum = 0;
    for (unsigned f = 0; f < FRAMES; ++f) {
        object_t *player = &objects[0];
        update_player(player, input_script[f & 31]);
        /* All velocities are settled before anything moves, so enemies steer by the player's place
           at the end of the last frame. */
        for (unsigned i = 1; i < OBJECTS; ++i) update_enemy(&objects[i], player);
        for (unsigned i = 0; i < OBJECTS; ++i) move_object(&objects[i]);
        collide_objects();
        sort_display_list();
        follow_camera(player);
        render();
        /* An eighth of the frame per frame goes into the CRC. */
        const unsigned band = (f & 7) * (SCREEN_H / 8);
        crc = crc_bytes(crc, (const uint8_t *)frame[band], sizeof frame / 8);
        radar_sum += radar(player);
        /* The + 1 keeps the division valid before the first shot. */
        scores[f % SCORES] = score * 7u + hits * 1000u / (shots + 1);
        if ((f & 7) == 7) sort_scores();
    }

    uint32_t sum = crc ^ radar_sum;
    for (unsigned i = 0; i < OBJECTS; ++i) {
        const object_t *o = &objects[i];
        sum = sum * 33u + (uint32_t)o->x + (uint32_t)o->y * 7u + (uint32_t)o->hp + o->state;
        sum ^= (uint32_t)screen_x[i] << 8 ^ (uint32_t)(uint16_t)screen_y[i];
    }
    uint32_t total = 0;
    /* The sum ignores order, but sorting still affects it: later frames overwrite scores[f], so
       the last sort decides which values are lost. */
    for (unsigned i = 0; i < SCORES; ++i) total += scores[i];
    sum += total / SCORES + total % 1000u;
    /* Folds in the final map, so collected pickups change the result. */
    for (unsigned ty = 0; ty < MAP_H; ++ty) sum = crc_bytes(sum, map[ty], MAP_W);
    /* The checks draw on rng_state as the game left it, so their pairs depend on the whole run
       before them. */
    return (sum ^ score) + arithmetic_checks();
}
