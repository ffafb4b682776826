/*
 * Program entry: passes the command line to tarnell::RunTarnell and returns its answer as the exit
 * status.
 */
#include "tarnell/TarnellForm.h"

int main(int argc, char** argv) { return tarnell::RunTarnell(argc, argv); }
