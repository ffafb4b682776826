/*
 * Process entry point: hands the command line to RunKelvane and returns its exit code.
 */
#include "kelvane/Program.h"

int main(int argc, char** argv) { return kelvane::RunKelvane(argc, argv); }
