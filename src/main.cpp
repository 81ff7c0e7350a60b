/*
 * Hands the process arguments to run(), which does not return.
 */
#include "lib/run.h"

int main(int argc, char** argv) {
    tw::app::run(argc, argv);
}
