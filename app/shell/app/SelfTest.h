// The program's self-test ("zadavu --self-test DIR"): the main road run headless on a fake clock — start-up,
// the start page, opening the demo host, synchronising, a fader moved and its echo, play — with one picture
// per page and a summary written to DIR. Every step says whether it held; nothing is timed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class MainModule;

struct SelfTestStep {
    std::string name;
    bool held = false;
    std::string detail; // what was seen, or why it did not hold
};

/** Runs the program entry with the self-test in place of the run loop, writing the pictures and
    "summary.txt" into folder (made when missing; "" gives "zadavu-self-test" in the working folder).
    Prints the folder and one line per step. Answers 0 only when every step held, else 1. */
std::int32_t runSelfTest(MainModule& module, const std::vector<std::string>& arguments, std::string folder);

} // namespace tz
