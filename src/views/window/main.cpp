#include "views/window/MarloxApp.h"

int main(int argc, char **argv)
{
    return marlox::MarloxApp::run(argc, argv);
}
