#include "app/Application.h"
#include "app/DisplayPlatform.h"
#include "app/ParentConsole.h"

int main(int argc, char *argv[])
{
    // Before the first message, so a terminal that started the program shows it.
    attachParentConsole();
    // The application object starts on a platform and ends the process when
    // it cannot open it, so the choice comes first.
    chooseDisplayPlatform();
    return runApplication(argc, argv);
}
