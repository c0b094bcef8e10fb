// update: installs an update that brelt has downloaded, then starts the
// desktop product again.
#include "updater/update_run.h"

int main(int argc, char** argv) { return updater::RunUpdate(argc, argv); }
