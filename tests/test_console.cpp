/*
 * Exercises the console through simulated key presses, printing and drawing. Key lists built by
 * typed and entered go through SDL's event queue via press. The console's output reaches the test
 * three ways: stdout captured by press_and_capture, the two registered command callbacks writing
 * into calls, and the no-command callback writing into plain_lines. ConsoleTest opens one window
 * per suite and, before each test, moves into a folder holding the console font, then sets up an
 * active console with the recorders cleared. Drawing tests read glyphs and lit pixels back from
 * the screen surface, while ClientConsoleTest runs the client's own setup instead.
 */
#include "console.h"

#include "client.h"
#include "graphics.h"
#include "input.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One simulated key press: the SDL key symbol, the Unicode translation the console may type, and
// the modifier state sent with it.
struct Key {
    SDLKey sym;
    Uint16 unicode;
    SDLMod mod;
};

const Key return_key{SDLK_RETURN, '\r', KMOD_NONE};
const Key backspace_key{SDLK_BACKSPACE, '\b', KMOD_NONE};

// The keys that type text on a US keyboard: the key symbol is the unshifted
// character, the Unicode translation what the player sees.
std::vector<Key> typed(const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) {
        if (isupper(static_cast<unsigned char>(c))) {
            keys.push_back({static_cast<SDLKey>(tolower(c)), static_cast<Uint16>(c), KMOD_LSHIFT});
        } else {
            keys.push_back({static_cast<SDLKey>(c), static_cast<Uint16>(c), KMOD_NONE});
        }
    }
    return keys;
}

// Joins key lists so a row can mix typed text with single special keys; a is taken by value, so
// neither operand is altered.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Typed text followed by Return, which submits the line; for example entered("/a") gives the keys
// '/', 'a', Return.
std::vector<Key> entered(const std::string& text) { return typed(text) + std::vector{return_key}; }

// Each key goes down and up again through SDL's queue and the input manager,
// as a real key press does.
void press(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        // Zero-initialised so that fields not set here, such as the scancode, carry no garbage
        // into the event.
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key.sym;
        event.key.keysym.unicode = key.unicode;
        event.key.keysym.mod = key.mod;
        // ASSERT_EQ in a void helper only returns from press, so a full queue stops the remaining
        // keys from being sent.
        ASSERT_EQ(SDL_PushEvent(&event), 0);
        event.type = event.key.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
        // Runs after each key rather than once at the end, so every key is handled before the next
        // one is queued.
        input_event_manager_update();
    }
}

// Filled by record_first and record_second, and cleared by start_console and by each KeysTable
// row.
std::vector<std::string> calls;
std::vector<std::string> plain_lines;

// Renders a dispatched command as "name(arg1,arg2)"; for example "/map gfx/one" becomes
// "map(gfx/one)".
std::string describe(const String* command, String** arguments, int num_arguments) {
    std::string text = std::string(command->data) + "(";
    for (int i = 0; i < num_arguments; i++) {
        // Flags any argument whose stored length disagrees with its terminated text, so a wrong
        // length shows up in the comparison.
        if (arguments[i]->length != strlen(arguments[i]->data)) text += "<bad length>";
        text += (i ? "," : "") + std::string(arguments[i]->data);
    }
    return text + ")";
}

void record_first(String* command, String** arguments, int num_arguments) {
    calls.push_back("first " + describe(command, arguments, num_arguments));
}

void record_second(String* command, String** arguments, int num_arguments) {
    calls.push_back("second " + describe(command, arguments, num_arguments));
}

// Receives lines that the console passes to the no-command callback, such as "hello world" or a
// lone "/".
void record_plain(const char* line) { plain_lines.emplace_back(line); }

// Every registered callback sees every command, in registration order.
std::vector<std::string> dispatched(const std::vector<std::string>& commands) {
    std::vector<std::string> expected;
    for (const auto& command : commands) {
        expected.push_back("first " + command);
        expected.push_back("second " + command);
    }
    return expected;
}

std::string press_and_capture(const std::vector<Key>& keys) {
    testing::internal::CaptureStdout();
    press(keys);
    // Flushed before the capture ends so that buffered console output is not lost from the
    // captured text.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Both folders are set once per suite; tests change the working directory and rely on these to get
// back.
std::string working_folder;
std::string font_folder;

std::string make_font_folder() {
    const std::string folder = test_temporary_folder();
    mkdir((folder + "/gfx").c_str(), 0755);
    // Returns an empty string when the font cannot be written, which makes SetUpTestSuite fail its
    // assertion.
    return test_write_font_bmp(folder + "/gfx/tessel-font.bmp") ? folder : "";
}

std::string current_folder() {
    // Returns an empty string if getcwd fails, for example when the path does not fit in 4096
    // bytes.
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

SDL_Surface* screen() { return graphics_manager_get_video_surface(); }

// Clears first, so whatever count_lit_pixels or test_read_text finds afterwards comes from
// console_draw alone.
void draw_frame() {
    graphics_manager_clear_screen();
    console_draw();
}

// Counts non-zero pixels over the full width in rows top up to, but not including, bottom.
int count_lit_pixels(int top, int bottom) {
    int lit = 0;
    SDL_LockSurface(screen());
    for (int y = top; y < bottom; y++)
        for (int x = 0; x < screen()->w; x++)
            lit += graphics_manager_get_pixel(screen(), x, y) != 0;
    SDL_UnlockSurface(screen());
    return lit;
}

std::string line_label(int number) { return "line " + std::to_string(number); }

class ConsoleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test_open_window();
        working_folder = current_folder();
        font_folder = make_font_folder();
        ASSERT_FALSE(font_folder.empty());
    }
    static void TearDownTestSuite() { test_close_window(); }

    void SetUp() override {
        // console_setup is called after this chdir, so it is expected to find gfx/tessel-font.bmp
        // relative to the font folder.
        ASSERT_EQ(chdir(font_folder.c_str()), 0);
        start_console();
    }

    void TearDown() override {
        stop_console();
        ASSERT_EQ(chdir(working_folder.c_str()), 0);
    }

    void start_console() {
        // The input manager is set up before the console, and stop_console quits them in the
        // reverse order.
        input_event_manager_setup();
        ASSERT_EQ(console_setup(graphics_manager_get_screen_width(),
                                graphics_manager_get_screen_height()),
                  1);
        // Registered in this order, and dispatched expects every command to reach record_first
        // before record_second.
        console_register_command_callback(record_first);
        console_register_command_callback(record_second);
        console_set_no_command_callback(record_plain);
        console_activate();
        // Cleared last, so anything recorded during setup does not count against a test.
        calls.clear();
        plain_lines.clear();
    }

    void stop_console() {
        console_quit();
        input_event_manager_quit();
    }
};

// One KeysTable row: the keys pressed, the expected stdout, the expected dispatches written as
// describe renders them, and the expected plain lines.
struct KeyCase {
    const char* name;
    std::vector<Key> keys;
    std::string output;
    std::vector<std::string> commands;
    std::vector<std::string> plain;
};

TEST_F(ConsoleTest, KeysTable) {
    // A slash plus 62 letters fills 63 characters, so the extra 'z' typed after them must be
    // dropped.
    const std::string word62(62, 'w');
    const KeyCase cases[] = {
        {"Return on empty input", {return_key}, "", {}, {}},
        {"slash alone is a plain line", entered("/"), "", {}, {"/"}},
        {"slash and spaces only", entered("/   "), "Line: /   \n", {}, {}},
        {"plain text", entered("hello world"), "", {}, {"hello world"}},
        {"doubled and trailing spaces",
         entered("/map  gfx/one "),
         "Line: /map  gfx/one \nCommand: map\nArgument: gfx/one\n",
         {"map(gfx/one)"},
         {}},
        {"space after the slash",
         entered("/ help"),
         "Line: / help\nCommand: help\n",
         {"help()"},
         {}},
        {"nine arguments dispatch eight",
         entered("/c 1 2 3 4 5 6 7 8 9"),
         "Line: /c 1 2 3 4 5 6 7 8 9\nCommand: c\n"
         "Argument: 1\nArgument: 2\nArgument: 3\nArgument: 4\n"
         "Argument: 5\nArgument: 6\nArgument: 7\nArgument: 8\n",
         {"c(1,2,3,4,5,6,7,8)"},
         {}},
        {"Shift types capitals",
         entered("/HeLLo World"),
         "Line: /HeLLo World\nCommand: HeLLo\nArgument: World\n",
         {"HeLLo(World)"},
         {}},
        {"Shift with minus types the layout's symbol",
         typed("/a") + std::vector{Key{SDLK_MINUS, '_', KMOD_LSHIFT}} + entered("b"),
         "Line: /a_b\nCommand: a_b\n",
         {"a_b()"},
         {}},
        {"translation masked to 7 bits",
         typed("/") + std::vector{Key{SDLK_e, 0xe9, KMOD_NONE}, return_key},
         "Line: /i\nCommand: i\n",
         {"i()"},
         {}},
        {"Backspace on empty input",
         std::vector{backspace_key} + entered("/ab"),
         "Line: /ab\nCommand: ab\n",
         {"ab()"},
         {}},
        {"Backspace erases the last character",
         typed("/abx") + std::vector{backspace_key} + entered("c"),
         "Line: /abc\nCommand: abc\n",
         {"abc()"},
         {}},
        {"Backspace past the start",
         typed("/a") + std::vector{backspace_key, backspace_key, backspace_key} + entered("/b"),
         "Line: /b\nCommand: b\n",
         {"b()"},
         {}},
        {"keys outside the character set never type",
         typed("/a") +
             std::vector{Key{SDLK_F1, 'q', KMOD_NONE}, Key{SDLK_ESCAPE, 'q', KMOD_NONE},
                         Key{SDLK_TAB, '\t', KMOD_NONE}, Key{SDLK_SEMICOLON, ';', KMOD_NONE},
                         Key{SDLK_COLON, ':', KMOD_NONE}, Key{SDLK_KP0, '0', KMOD_NONE},
                         Key{SDLK_UP, 'q', KMOD_NONE}, Key{SDLK_LSHIFT, 'q', KMOD_NONE}} +
             entered("b"),
         "Line: /ab\nCommand: ab\n",
         {"ab()"},
         {}},
        {"64th character ignored, 62-character word whole",
         entered("/" + word62 + "z"),
         "Line: /" + word62 + "\nCommand: " + word62 + "\n",
         {word62 + "()"},
         {}},
        {"the longest argument, 60 characters, whole",
         entered("/c " + std::string(60, 'h')),
         "Line: /c " + std::string(60, 'h') + "\nCommand: c\nArgument: " + std::string(60, 'h') +
             "\n",
         {"c(" + std::string(60, 'h') + ")"},
         {}},
        {"the line starts afresh after Return",
         entered("/a") + entered("x y") + entered("/b"),
         "Line: /a\nCommand: a\nLine: /b\nCommand: b\n",
         {"a()", "b()"},
         {"x y"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        plain_lines.clear();
        // Each row is checked against stdout, dispatched commands and plain lines, with the row's
        // name attached to any failure.
        EXPECT_EQ(press_and_capture(c.keys), c.output) << c.name;
        EXPECT_EQ(calls, dispatched(c.commands)) << c.name;
        EXPECT_EQ(plain_lines, c.plain) << c.name;
        // Whatever a row leaves typed must not leak into the next one.
        press({return_key});
    }
}

TEST_F(ConsoleTest, InactiveConsoleCollectsNothing) {
    console_deactivate();
    EXPECT_EQ(console_is_active(), 0);
    EXPECT_EQ(press_and_capture(entered("/abc")), "");
    EXPECT_TRUE(calls.empty());
    // Toggling from inactive turns the console on, so the second line is collected; toggling again
    // turns it off.
    console_toggle_active();
    EXPECT_EQ(console_is_active(), 1);
    EXPECT_EQ(press_and_capture(entered("/d")), "Line: /d\nCommand: d\n");
    console_toggle_active();
    EXPECT_EQ(console_is_active(), 0);
}

// Freezing sets only the frozen flag; typed commands are still dispatched to both callbacks.
TEST_F(ConsoleTest, FrozenConsoleStillTakesCommands) {
    EXPECT_EQ(console_is_frozen(), 0);
    console_freeze();
    EXPECT_EQ(console_is_frozen(), 1);
    press(entered("/go"));
    EXPECT_EQ(calls, dispatched({"go()"}));
}

TEST_F(ConsoleTest, InputLineShowsTypedTextAndCaret) {
    press(typed("Ab"));
    draw_frame();
    // The input line is read at y = 588, the last 12-pixel row of a 600-pixel screen, and the
    // caret is drawn as '_' after the text.
    EXPECT_EQ(test_read_text(screen(), 0, 588), "Ab_");
    EXPECT_EQ(count_lit_pixels(0, 588), 0) << "no printed lines, nothing above the input line";
    press({backspace_key});
    draw_frame();
    EXPECT_EQ(test_read_text(screen(), 0, 588), "A_");
    // With glyphs 10 pixels wide, "A_" covers x from 0 to 19, so nothing may be drawn starting at
    // x = 20.
    EXPECT_EQ(test_read_glyph(screen(), 20, 588), -1);
    press({return_key});
    draw_frame();
    EXPECT_EQ(test_read_text(screen(), 0, 588), "_");
}

// The 64 characters of the line fill it, caret included; the rendering must
// stop right after the caret.
TEST_F(ConsoleTest, FullInputLineEndsAtTheCaret) {
    const std::string text = "/" + std::string(62, 'w');
    press(typed(text + "z"));
    draw_frame();
    EXPECT_EQ(test_read_text(screen(), 0, 588), text + "_");
    // 64 cells of 10 pixels end at x = 639, so any glyph at x = 640 would be drawn past the caret.
    EXPECT_EQ(test_read_glyph(screen(), 640, 588), -1);
    press({backspace_key});
    draw_frame();
    EXPECT_EQ(test_read_text(screen(), 0, 588), text.substr(0, 62) + "_");
}

TEST_F(ConsoleTest, NewestLineAtTheBottom) {
    console_print("A");
    draw_frame();
    EXPECT_EQ(test_read_text(screen(), 0, 576), "A");
    EXPECT_EQ(count_lit_pixels(0, 576), 0);
    // Rows 586 and 587, between the newest line at y = 576 and the input line at 588, must stay
    // blank.
    EXPECT_EQ(count_lit_pixels(586, 588), 0);
    console_print("Bc");
    draw_frame();
    EXPECT_EQ(test_read_text(screen(), 0, 576), "Bc");
    EXPECT_EQ(test_read_text(screen(), 0, 564), "A");
}

// Lines are 12 pixels apart upward from y = 576, so the 48th newest lies at 576 - 12 * 47 = 12 and
// rows 0 to 11 stay black.
TEST_F(ConsoleTest, Shows48NewestLinesAndKeepsTheTopBlack) {
    for (int i = 0; i < 100; i++) console_print(line_label(i).c_str());
    draw_frame();
    for (int k = 0; k < 48; k++)
        EXPECT_EQ(test_read_text(screen(), 0, 576 - 12 * k), line_label(99 - k))
            << "y = " << 576 - 12 * k;
    EXPECT_EQ(count_lit_pixels(0, 12), 0);
    EXPECT_EQ(test_read_text(screen(), 0, 588), "_");
}

TEST_F(ConsoleTest, The101stLineDropsTheOldest) {
    for (int i = 0; i < 100; i++) console_print(line_label(i).c_str());
    ASSERT_NE(console_get_line(99), nullptr);
    EXPECT_EQ(test_read_text(console_get_line(99), 0, 0), line_label(0));
    console_print(line_label(100).c_str());
    EXPECT_EQ(test_read_text(console_get_line(0), 0, 0), line_label(100));
    ASSERT_NE(console_get_line(99), nullptr);
    EXPECT_EQ(test_read_text(console_get_line(99), 0, 0), line_label(1));
    EXPECT_EQ(console_get_line(100), nullptr);
}

// 7000 cells are wider than any surface SDL makes, so the rendering fails.
TEST_F(ConsoleTest, ALineThatCannotBeRenderedIsDropped) {
    console_print("kept");
    console_print(std::string(7000, 'x').c_str());
    EXPECT_EQ(test_read_text(console_get_line(0), 0, 0), "kept");
    // Only "kept" remains, so the failed rendering adds no entry at index 1.
    EXPECT_EQ(console_get_line(1), nullptr);
    draw_frame();
    EXPECT_EQ(test_read_text(screen(), 0, 576), "kept");
}

// console_print works while the console is inactive, and the line appears once the console is
// active again.
TEST_F(ConsoleTest, InactiveConsoleDrawsNothingButKeepsPrinting) {
    console_deactivate();
    console_print("later");
    draw_frame();
    EXPECT_EQ(count_lit_pixels(0, 600), 0);
    console_activate();
    draw_frame();
    EXPECT_EQ(test_read_text(screen(), 0, 576), "later");
}

TEST_F(ConsoleTest, QuitAndSetupAgainStartsAfresh) {
    console_print("old");
    console_freeze();
    press(typed("/half"));
    // Stopping twice checks that a second quit after the first is harmless before setting up
    // again.
    stop_console();
    stop_console();
    start_console();
    EXPECT_EQ(console_get_line(0), nullptr);
    EXPECT_EQ(console_is_frozen(), 0);
    draw_frame();
    EXPECT_EQ(count_lit_pixels(0, 588), 0);
    EXPECT_EQ(test_read_text(screen(), 0, 588), "_");
    press(entered("/new"));
    // A second setup must not keep the callbacks from the first one, nor the "/half" typed before
    // quitting.
    EXPECT_EQ(calls, dispatched({"new()"})) << "each callback registered once, nothing left typed";
}

TEST_F(ConsoleTest, WithoutItsFontSetupFailsAndTheRestIsHarmless) {
    stop_console();
    // No font is expected under test_temporary_folder(), so console_setup below has to fail.
    ASSERT_EQ(chdir(test_temporary_folder().c_str()), 0);
    input_event_manager_setup();
    EXPECT_EQ(console_setup(800, 600), 0);
    console_print("nowhere");
    console_register_command_callback(record_first);
    console_activate();
    draw_frame();
    EXPECT_EQ(count_lit_pixels(0, 600), 0);
    EXPECT_EQ(console_get_line(0), nullptr);
    console_deactivate();
    stop_console();
    ASSERT_EQ(chdir(font_folder.c_str()), 0);
    // Restores the font folder and a working console, so that TearDown's stop_console and chdir
    // still succeed.
    start_console();
}

// Runs without the fixture, so the console has never been set up when quit, print and draw are
// called.
TEST(ConsoleWithoutSetup, QuitIsHarmless) {
    console_quit();
    console_quit();
    console_print("nowhere");
    console_draw();
    EXPECT_EQ(console_get_line(0), nullptr);
}

// The client's own set-up and first frame with the console wired in.
class ClientConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window comes from client_setup in each test, and TearDown's client_quit closes it
        // again.
        test_hold_display();
        working_folder = current_folder();
    }
    void TearDown() override {
        client_quit();
        ASSERT_EQ(chdir(working_folder.c_str()), 0);
    }
};

TEST_F(ClientConsoleTest, StartsWithTheSixWelcomeLinesShown) {
    const std::string folder = make_font_folder();
    ASSERT_EQ(chdir(folder.c_str()), 0);
    ASSERT_EQ(client_setup(), 1);
    EXPECT_EQ(console_is_active(), 1);
    client_frame();
    const std::string rule(56, '-');
    const std::vector<std::string> welcome{
        rule,
        "welcome to the skarvo game!",
        "play deathmatch against your friends in a top down view",
        "type /help followed by enter to get help",
        "press f1 to toggle console",
        rule,
    };
    std::vector<std::string> shown;
    // The six welcome lines lie at y = 516, 528, ..., 576, the oldest at the top and the newest at
    // 576.
    for (int y = 576 - 12 * 5; y <= 576; y += 12) shown.push_back(test_read_text(screen(), 0, y));
    EXPECT_EQ(shown, welcome);
    // Everything above the welcome lines, rows 0 to 515, must stay black.
    EXPECT_EQ(count_lit_pixels(0, 576 - 12 * 5), 0);
}

TEST_F(ClientConsoleTest, StopsNamingTheFontFileWhenItIsMissing) {
    ASSERT_EQ(chdir(test_temporary_folder().c_str()), 0);
    testing::internal::CaptureStdout();
    const int result = client_setup();
    fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_NE(output.find("gfx/tessel-font.bmp"), std::string::npos) << output;
    // Exactly one line of output is expected, and it must name the missing font file.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

}  // namespace
