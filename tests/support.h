// Helpers shared by the test programs.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

// Opens the game's window on the test display (SDL video and the graphics
// manager), and closes it again.
void test_open_window();
void test_close_window();

// A fresh empty folder under the system's temporary folder.
std::string test_temporary_folder();

// Writes a 24-bit BMP drawn as text rows: '#' white, '.' black, 'g' grey,
// 'r' red. Returns 0 when the file cannot be written.
int test_write_bmp(const std::string& path, const std::vector<std::string>& rows);

// Writes a 160 by 80 font image of 10 by 10 cells in which the cell of every
// code from 32 to 126 is a solid colour of its own and every other cell black.
int test_write_font(const std::string& path);

// Whether the console, drawn now, shows text as its line_from_bottom-th
// newest line (0 the newest), compared pixel by pixel with the text rendered
// by the console's own font.
bool test_console_shows(const char* text, int line_from_bottom);

// Makes a fresh temporary folder the working folder for its lifetime, then
// returns to the old one and removes it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};
