// The records shared between modules. Each module's header declares the
// functions that create, change and release them.
#pragma once

#include <SDL.h>
#include <enet/enet.h>

#include <cstdint>

// Every collection of the game is a List: a doubly linked list of untyped
// element pointers. With a destroy operation set, the list hands each element
// it gives up to that operation.
using ListDestroy = void (*)(void* data);

struct ListNode {
    ListNode* previous;
    ListNode* next;
    void* data;
};

struct List {
    ListNode* first;
    ListNode* last;
    uint32_t size;
    ListDestroy destroy;
};

// Text with its capacity; data always holds a terminating zero at length.
struct String {
    char* data;
    uint32_t size;
    uint32_t length;
};

// A fixed-cell bitmap font: the glyph of code c sits at column c % 16,
// row c / 16 of the image.
struct Font {
    int width;
    int height;
    SDL_Surface* surface;
};

struct SpriteAnimation {
    int first_frame;
    int last_frame;
    int current_frame;
    int frame_play_time;
    int current_frame_time;
};

// A sprite sheet: rows are animation frames, columns (when rotatable) the
// picture turned in steps of 5 degrees.
struct Sprite {
    SDL_Surface* surface;
    int width;
    int height;
    int rotatable;
    SpriteAnimation** animations;
    SpriteAnimation* current_animation;
};

struct GameObject;

// Called when an object runs into another one, or into a wall (other is
// null); nonzero lets the move go on.
using CollisionCallback = int (*)(GameObject* object, GameObject* other);

// A player, the bullet or a gib. Positions are the centre in map pixels,
// angles degrees clockwise from +x, speed pixels per 10 milliseconds.
struct GameObject {
    int32_t id;
    float x;
    float y;
    int width;
    int height;
    float angle;
    float speed;
    int health;
    Sprite* sprite;
    GameObject* origin;
    int slide_collision;
    CollisionCallback do_collision;
    int i_am_special;
    int move_forward;
    int move_backward;
    int strafe_left;
    int strafe_right;
};

// A loaded map: its stainable picture, its wall boxes (SDL_Rect elements)
// and the name it was loaded by.
struct Map {
    SDL_Surface* surface;
    List* boxes;
    char* name;
};

struct InputEventCallback {
    void (*invoke)(SDL_Event* event);
};

struct NetworkEventCallback {
    void (*invoke)(ENetEvent* event);
};

// The command word and its arguments belong to the console and are released
// once every callback has returned.
struct CommandCallback {
    void (*invoke)(String* command, String** arguments, int num_arguments);
};

constexpr int NETWORK_MESSAGE_JOIN = 1;
constexpr int NETWORK_MESSAGE_LEAVE = 2;
constexpr int NETWORK_MESSAGE_UPDATE = 3;
constexpr int NETWORK_MESSAGE_CHAT = 4;
constexpr int NETWORK_MESSAGE_KILL = 5;
constexpr int NETWORK_MESSAGE_RESPAWN = 6;
constexpr int NETWORK_MESSAGE_HIT = 7;
constexpr int NETWORK_MESSAGE_END_GAME = 8;

struct NetworkMessageJoin {
    int type;
    int id;
    float x;
    float y;
    float angle;
    float speed;
    char map[32];
};

struct NetworkMessageLeave {
    int type;
    int id;
};

struct NetworkMessageUpdate {
    int type;
    int id;
    float x;
    float y;
    float angle;
    float speed;
    int health;
    int move_forward;
    int move_backward;
    int strafe_left;
    int strafe_right;
};

struct NetworkMessageChat {
    int type;
    int id;
    char message[32];
};

struct NetworkMessageKill {
    int type;
    int id;
};

struct NetworkMessageRespawn {
    int type;
    int id;
};

struct NetworkMessageHit {
    int type;
    int source;
    int target;
};

struct NetworkMessageEndGame {
    int type;
    int winner;
};

// Every member begins with type, which tells which member is valid.
union NetworkMessage {
    int type;
    NetworkMessageJoin join;
    NetworkMessageLeave leave;
    NetworkMessageUpdate update;
    NetworkMessageChat chat;
    NetworkMessageKill kill;
    NetworkMessageRespawn respawn;
    NetworkMessageHit hit;
    NetworkMessageEndGame end;
};

// The listen server's record of one accepted connection.
struct ServerClient {
    ENetPeer* peer;
    GameObject* object;
    int score;
};
