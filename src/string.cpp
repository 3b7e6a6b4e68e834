#include "string.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t initial_size = 32;

// Makes room for length + extra characters and the terminator. The new part
// of the buffer is zeroed, so the bytes after the text stay zero as they are
// in a fresh buffer. Returns how many of the extra characters fit: all of
// them, or fewer when memory runs out.
uint32_t string_reserve(String* string, uint32_t extra) {
    const uint64_t needed = static_cast<uint64_t>(string->length) + extra + 1;
    if (needed <= string->size) return extra;
    uint64_t size = string->size;
    while (size < needed) size *= 2;
    if (size <= UINT32_MAX) {
        if (auto* data = static_cast<char*>(realloc(string->data, size))) {
            memset(data + string->size, 0, size - string->size);
            string->data = data;
            string->size = static_cast<uint32_t>(size);
            return extra;
        }
    }
    // Keep what fits rather than write past the buffer.
    return string->size - string->length - 1;
}

void string_append_bytes(String* string, const char* text, uint32_t count) {
    count = string_reserve(string, count);
    memcpy(string->data + string->length, text, count);
    string->length += count;
    string->data[string->length] = '\0';
}

}  // namespace

String* string_new() {
    auto* string = static_cast<String*>(calloc(1, sizeof(String)));
    if (!string) return nullptr;
    string->data = static_cast<char*>(calloc(initial_size, 1));
    if (!string->data) {
        free(string);
        return nullptr;
    }
    string->size = initial_size;
    return string;
}

void string_free(String* string) {
    if (!string) return;
    free(string->data);
    free(string);
}

void string_clear(String* string) {
    string->length = 0;
    auto* data = static_cast<char*>(calloc(initial_size, 1));
    if (!data) {
        // Out of memory: the old buffer, zeroed, serves just as well.
        memset(string->data, 0, string->size);
        return;
    }
    free(string->data);
    string->data = data;
    string->size = initial_size;
}

void string_append(String* string, const char* text) {
    string_append_bytes(string, text, static_cast<uint32_t>(strlen(text)));
}

void string_append_character(String* string, char c) { string_append_bytes(string, &c, 1); }

char string_character_at(const String* string, uint32_t position) {
    return position < string->size ? string->data[position] : 0;
}

int string_compare(const String* string, const char* text) {
    return strcasecmp(string->data, text) == 0;
}

void string_split(const String* string, String* first, String** secondary, int* num_secondary,
                  char separator, int num_ignore, int max_secondary) {
    if (!first || !secondary || !num_secondary) return;
    *num_secondary = 0;
    uint32_t word_start = num_ignore > 0 ? static_cast<uint32_t>(num_ignore) : 0;
    for (uint32_t i = word_start; i <= string->length; i++) {
        // The terminator ends the last word just as a separator does.
        if (i < string->length && string->data[i] != separator) continue;
        const uint32_t word_length = i - word_start;
        const char* word = string->data + word_start;
        word_start = i + 1;
        if (word_length == 0) continue;
        if (first->length == 0) {
            string_append_bytes(first, word, word_length);
            continue;
        }
        String* next = string_new();
        // A word that finds no memory is lost; the ones after it still count.
        if (!next) continue;
        string_append_bytes(next, word, word_length);
        secondary[(*num_secondary)++] = next;
        if (*num_secondary == max_secondary) return;
    }
}
