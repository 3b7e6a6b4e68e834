// Helpers shared by the test programs.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

// Starts SDL video on the test display; 0 when it cannot. Xvfb resets itself
// whenever its last client leaves and refuses connections meanwhile, so a
// refused start is tried again a few times. Uses the X11 driver unless
// SDL_VIDEODRIVER names another.
int test_start_video();

// Opens the game's window on the test display (SDL video and the graphics
// manager), and closes it again.
void test_open_window();
void test_close_window();

// A fresh empty folder under the system's temporary folder.
std::string test_temporary_folder();

// Writes a 24-bit BMP drawn as text rows: '#' white, '.' black, 'g' grey,
// 'r' red. Returns 0 when the file cannot be written.
int test_write_bmp(const std::string& path, const std::vector<std::string>& rows);

// Rows of '.' (black) to draw a fixture on.
std::vector<std::string> test_blank_rows(int width, int height);

// Writes a map into a fresh temporary folder: a black picture of the given
// size and the description drawn by the rows. Returns the map's name, empty
// when a file cannot be written.
std::string test_write_map(const std::vector<std::string>& description, int picture_width,
                           int picture_height);
// Removes the folder that test_write_map made for the map.
void test_remove_map(const std::string& name);
