// Text that grows as needed, with a case-insensitive comparison and a
// splitter into words.
#pragma once

#include "structs.h"

#include <cstdint>

// An empty string of capacity 32, or null when memory runs out. Released by
// string_free, which accepts null.
String* string_new();
void string_free(String* string);

// Back to empty with a fresh zero-filled buffer of capacity 32.
void string_clear(String* string);

// Appending grows the buffer when the text would not fit.
void string_append(String* string, const char* text);
void string_append_character(String* string, char c);

// The byte at position while position is below the capacity, else 0.
char string_character_at(const String* string, uint32_t position);

// 1 when the text equals text, ignoring the case of ASCII letters.
int string_compare(const String* string, const char* text);

// Cuts string into words separated by separator, starting at index
// num_ignore. The first word goes to first when first is empty; every other
// word becomes a new String in secondary (owned by the caller), counted in
// num_secondary. Stops after max_secondary words in secondary (0: no limit).
void string_split(const String* string, String* first, String** secondary, int* num_secondary,
                  char separator, int num_ignore, int max_secondary);
