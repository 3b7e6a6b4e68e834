/*
 * Keeps the console's state in file-scope variables: a list of rendered line surfaces, newest
 * first, composed into one black picture, and an input buffer whose underscore caret follows the
 * typed text. Keys reach read_keyboard through the input manager, and they count only while the
 * console is active. Return sends text that starts with a slash through string_split to every
 * registered command callback, and any other text goes to the no-command callback. Printing,
 * drawing and registering do nothing until console_setup has built the surfaces and lists, and
 * console_quit releases them and resets the state so set-up can run again.
 */
#include "console.h"

#include "font.h"
#include "graphics.h"
#include "input.h"
#include "list.h"
#include "string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr const char* font_file = "gfx/tessel-font.bmp";
// Font cells are 10 pixels square and each text row takes 12 pixels, which leaves a 2-pixel gap
// between lines.
constexpr int cell_size = 10;
constexpr int line_spacing = 12;
constexpr uint32_t max_lines = 100;
constexpr int input_capacity = 64;
constexpr int max_arguments = 8;

int active = 0;
int width = 0;
int height = 0;
SDL_Surface* root_surface = nullptr;
Font* font = nullptr;
List* lines = nullptr;
// input_position indexes the last typed character and is -1 when there is none, and the caret sits
// just after it: with "ab" typed the buffer reads "ab_", input_position is 1 and input_length is
// 2.
int input_position = -1;
// One byte more than the line holds: with 63 characters and the caret typed,
// the last byte is still the terminator the font stops at.
char input[input_capacity + 1] = {'_'};
SDL_Surface* input_surface = nullptr;
unsigned int input_length = 0;
// Only console_freeze sets this and only console_quit clears it.
int frozen = 0;
// Holds malloc'd CommandCallback records, which the list releases with free.
List* command_callbacks = nullptr;
void (*no_command_callback)(const char* line) = nullptr;

void destroy_line(void* surface) { SDL_FreeSurface(static_cast<SDL_Surface*>(surface)); }

// Frees a String through string_free when its handle leaves scope, so run_command_line's early
// return still releases whichever string was made.
struct StringDeleter {
    void operator()(String* string) const { string_free(string); }
};
using StringHandle = std::unique_ptr<String, StringDeleter>;

// The input line is never empty, so only exhausted memory makes this fail,
// and then the console cannot go on.
void render_input() {
    // The previous picture is freed first; SDL_FreeSurface ignores null, which is what it gets
    // before the first render.
    SDL_FreeSurface(input_surface);
    input_surface = font_draw_text(font, input);
    if (!input_surface) {
        printf("fatal: console input_surface could not be rendered\n");
        fflush(stdout);
        abort();
    }
}

void reset_input() {
    memset(input, 0, sizeof input);
    input[0] = '_';
    input_position = -1;
    input_length = 0;
}

// Recomposes the picture of the printed lines, the newest lowest.
void compose_lines() {
    SDL_FillRect(root_surface, nullptr, SDL_MapRGB(root_surface->format, 0, 0, 0));
    // The newest line lands in the last 12-pixel band of the picture, which is h - 12 rows tall.
    // With h = 480 it goes at y 456, and the walk stops before y reaches 0, so at most 38 lines
    // show.
    int y = height - 2 * line_spacing;
    for (ListNode* node = lines->first; node && y > 0; node = node->next) {
        SDL_Rect destination = {0, static_cast<Sint16>(y), 0, 0};
        SDL_BlitSurface(static_cast<SDL_Surface*>(node->data), nullptr, root_surface, &destination);
        y -= line_spacing;
    }
}

void dispatch_command(String* command, String** arguments, int num_arguments) {
    for (ListNode* node = command_callbacks->first; node;) {
        ListNode* next = node->next;
        static_cast<CommandCallback*>(node->data)->invoke(command, arguments, num_arguments);
        node = next;
    }
}

void run_command_line(const char* line) {
    printf("Line: %s\n", line);
    // If either string cannot be made nothing runs, and the handles free whichever one exists.
    StringHandle text(string_new());
    StringHandle command(string_new());
    if (!text || !command) {
        fflush(stdout);
        return;
    }
    string_append(text.get(), line);
    String* arguments[max_arguments] = {};
    int num_arguments = 0;
    // Index 1 skips the slash.
    string_split(text.get(), command.get(), arguments, &num_arguments, ' ', 1, max_arguments);
    if (command->length > 0) {
        printf("Command: %s\n", command->data);
        for (int i = 0; i < num_arguments; i++) printf("Argument: %s\n", arguments[i]->data);
    }
    fflush(stdout);
    if (command->length > 0) dispatch_command(command.get(), arguments, num_arguments);
    // The arguments that string_split made are freed here; the command and the text go with their
    // handles.
    for (int i = 0; i < num_arguments; i++) string_free(arguments[i]);
}

void submit_input() {
    // Return on an empty line does nothing, not even a callback.
    if (input_length == 0) return;
    char line[input_capacity];
    // Copies only the typed characters and leaves the caret out. input_length is at most 63, which
    // fits the 64 bytes with the terminator.
    snprintf(line, sizeof line, "%.*s", static_cast<int>(input_length), input);
    // A lone "/" is not a command: it goes to the no-command callback like ordinary text, and with
    // no such callback the line is dropped.
    if (strlen(line) > 1 && line[0] == '/') {
        run_command_line(line);
    } else if (no_command_callback) {
        no_command_callback(line);
    }
    reset_input();
    render_input();
}

int is_character_key(SDLKey key) {
    // The comma-to-9 range takes in the comma, minus, period and slash as well as the digits, so a
    // command's leading slash can be typed.
    return key == SDLK_SPACE || (key >= SDLK_COMMA && key <= SDLK_9) ||
           (key >= SDLK_a && key <= SDLK_z);
}

void type_character(Uint16 unicode) {
    // Refuses once the caret would pass index 63, so input_position stops at 62, at most 63
    // characters are typed, and index 64 keeps the terminator.
    if (input_position + 2 > input_capacity - 1) return;
    input_position++;
    // SDL fills the unicode field only while console_activate has turned unicode translation on;
    // the mask keeps the low seven bits.
    input[input_position] = static_cast<char>(unicode & 0x7F);
    input[input_position + 1] = '_';
    render_input();
    input_length++;
}

void erase_character() {
    if (input_position < 0) return;
    // The caret takes the erased character's place and the old caret position becomes the
    // terminator.
    input[input_position] = '_';
    input[input_position + 1] = '\0';
    input_position--;
    render_input();
    input_length--;
}

void read_keyboard(SDL_Event* event) {
    if (!active || event->type != SDL_KEYDOWN) return;
    const SDLKey key = event->key.keysym.sym;
    if (is_character_key(key)) {
        type_character(event->key.keysym.unicode);
    } else if (key == SDLK_BACKSPACE) {
        erase_character();
    } else if (key == SDLK_RETURN) {
        submit_input();
    }
}

}  // namespace

int console_setup(int w, int h) {
    // A missing font returns before anything else is made. A failed surface or list goes through
    // console_quit, which releases the font and resets the state.
    active = 0;
    width = w;
    height = h;
    font = font_load(font_file, cell_size, cell_size);
    if (!font) return 0;
    root_surface = graphics_manager_create_surface(w, h - line_spacing);
    lines = root_surface ? list_new(destroy_line) : nullptr;
    if (!lines) {
        console_quit();
        return 0;
    }
    // Through free, the list releases the malloc'd records that console_register_command_callback
    // adds.
    command_callbacks = list_new(free);
    reset_input();
    render_input();
    input_event_manager_register_callback(read_keyboard);
    return 1;
}

void console_quit() {
    font_unload(font);
    list_free(command_callbacks);
    list_free(lines);
    SDL_FreeSurface(root_surface);
    SDL_FreeSurface(input_surface);
    font = nullptr;
    command_callbacks = nullptr;
    lines = nullptr;
    root_surface = nullptr;
    input_surface = nullptr;
    active = 0;
    width = 0;
    height = 0;
    frozen = 0;
    no_command_callback = nullptr;
    reset_input();
}

void console_activate() {
    active = 1;
    SDL_EnableUNICODE(1);
}

void console_deactivate() {
    active = 0;
    SDL_EnableUNICODE(0);
}

void console_toggle_active() {
    if (active) {
        console_deactivate();
    } else {
        console_activate();
    }
}

int console_is_active() { return active; }

void console_freeze() { frozen = 1; }

int console_is_frozen() { return frozen; }

void console_register_command_callback(void (*callback)(String* command, String** arguments,
                                                        int num_arguments)) {
    if (!command_callbacks) return;
    auto* record = static_cast<CommandCallback*>(malloc(sizeof(CommandCallback)));
    if (!record) return;
    record->invoke = callback;
    list_add(command_callbacks, record);
}

void console_set_no_command_callback(void (*callback)(const char* line)) {
    no_command_callback = callback;
}

void console_print(const char* text) {
    // Without a console (set-up failed or never ran) there is nowhere to print.
    if (!lines) return;
    SDL_Surface* line = font_draw_text(font, text);
    if (!line) return;
    const uint32_t size_before = lines->size;
    list_add_first(lines, line);
    // The list drops an element it finds no node for; the line is ours then.
    if (lines->size == size_before) {
        SDL_FreeSurface(line);
        return;
    }
    // New lines go in first, so the oldest is last: at 101 lines the last node is removed, which
    // keeps 100.
    if (lines->size > max_lines) list_remove(lines, lines->last);
    compose_lines();
}

void console_draw() {
    if (!active || !root_surface) return;
    graphics_manager_draw_surface_simple(root_surface, 0, 0);
    // The input line fills the bottom band, which compose_lines leaves below the picture of lines.
    graphics_manager_draw_surface_simple(input_surface, 0, height - line_spacing);
}

// Counts only the picture of lines, h - 12 rows, and not the input row under it.
int console_get_covered_rows() { return active && root_surface ? root_surface->h : 0; }

SDL_Surface* console_get_line(int age) {
    if (!lines || age < 0) return nullptr;
    ListNode* node = lines->first;
    for (int i = 0; node && i < age; i++) node = node->next;
    return node ? static_cast<SDL_Surface*>(node->data) : nullptr;
}
