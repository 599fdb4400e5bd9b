#include "app/app_main.h"

int main(int argc, char** argv) { return norvane::runApplication(argc, argv); }
