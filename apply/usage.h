// The options every command-line program answers: --help and --version, printed to standard
// output without starting the door (the kit's own -? help screen stays the kit's).
#pragma once

// When an argument is --help or --version: prints the answer and returns true.
bool AnswerUsageOption(int argc, char** argv);
