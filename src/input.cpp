#include "input.h"

#include "list.h"

#include <cstdlib>

namespace {

List* callbacks = nullptr;
SDL_Event event;

}  // namespace

void input_event_manager_setup() { callbacks = list_new(free); }

void input_event_manager_quit() {
    list_free(callbacks);
    callbacks = nullptr;
}

void input_event_manager_register_callback(void (*callback)(SDL_Event* event)) {
    auto* record = static_cast<InputEventCallback*>(malloc(sizeof(InputEventCallback)));
    if (!record) return;
    record->invoke = callback;
    list_add(callbacks, record);
}

void input_event_manager_update() {
    while (SDL_PollEvent(&event)) {
        // A callback may end the process (the quit bindings); the exit
        // handler then frees the list and this loop never resumes.
        for (ListNode* node = callbacks ? callbacks->first : nullptr; node;) {
            ListNode* next = node->next;
            static_cast<InputEventCallback*>(node->data)->invoke(&event);
            node = next;
        }
    }
}
