#include "string.h"

String* string_new() { return nullptr; }
void string_free(String*) {}
void string_clear(String*) {}
void string_append(String*, const char*) {}
void string_append_character(String*, char) {}
char string_character_at(const String*, uint32_t) { return 0; }
int string_compare(const String*, const char*) { return 0; }
void string_split(const String*, String*, String**, int*, char, int, int) {}
