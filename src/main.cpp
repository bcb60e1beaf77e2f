/*
 * Program entry point: passes the arguments to bramlowMain and returns its status.
 */
#include "BramlowMain.h"

int main(int argc, char** argv)
{
    return bramlowMain(argc, argv);
}
