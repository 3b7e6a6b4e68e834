// Helpers shared by the test programs.
#pragma once

#include <SDL.h>
#include <enet/enet.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Starts SDL video on the test display; 0 when it cannot. Uses the X11
// driver unless SDL_VIDEODRIVER names another, so that a refused display
// fails instead of falling back to a text-mode driver.
int test_start_video();

// Holds a surface that a test made.
using SurfaceHolder = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// A colour as tests compare it, printed as rgb(r, g, b) when a check fails.
struct Colour {
    int r, g, b;
    bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colour& colour);
constexpr Colour black{0, 0, 0};

// The colour of a pixel of a surface, or of the screen.
Colour colour_at(SDL_Surface* surface, int x, int y);
Colour screen_colour(int x, int y);

// Opens the game's window on the test display (SDL video and the graphics
// manager), and closes it again.
void test_open_window();
void test_close_window();

// Xvfb starts itself afresh whenever its last client leaves, and a connection
// tried meanwhile fails. A test program that closes SDL and opens it again
// (test_close_window, the client's own shutdown) calls this first: it keeps
// one idle connection of its own open until the program ends.
// test_open_window calls it.
void test_hold_display();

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

// The cell size of the test font, the console's own.
constexpr int test_font_cell = 10;

// Writes a font image of 16 cells a row and the given number of rows, in
// which every cell shows its own code: in row 0 of the cell, pixel x (0 to 7)
// is white when bit x of the code is set; in row 1 it is white when that bit
// is clear; pixel (9, 9) is grey; the rest is black. Returns 0 when the file
// cannot be written.
int test_write_font_bmp(const std::string& path, int cell_rows = 8);

// The code shown by the test font's cell with its top-left corner at (x, y):
// -1 when the cell is all black, -2 when it is not a cell of the test font.
int test_read_glyph(SDL_Surface* surface, int x, int y);

// The codes of the cells from (x, y) rightwards, up to the first black cell
// or the surface's edge, as text; a cell that is no glyph reads as '?'.
std::string test_read_text(SDL_Surface* surface, int x, int y);

// Whether the console, drawn now, shows text as its line_from_bottom-th
// newest line (0 the newest). The console's font must be the test font.
bool test_console_shows(const std::string& text, int line_from_bottom);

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

// An ENet host on 127.0.0.1 at a port the system picks (host->address.port),
// with room for that many peers; null when it cannot be made.
ENetHost* test_enet_host_listen(size_t peers);

// Services each host in turn, without waiting, until done() holds or a
// bounded number of rounds has passed; returns done(). Each event goes to its
// host's handler, and a received packet is destroyed after the handler. A host
// without a handler is serviced without an event record: ENet then keeps its
// events queued for a later service call.
using TestEnetHandler = std::function<void(const ENetEvent& event)>;
bool test_enet_pump(ENetHost* a, const TestEnetHandler& on_a, ENetHost* b,
                    const TestEnetHandler& on_b, const std::function<bool()>& done);
