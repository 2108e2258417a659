// Kelbo: one key in the game starts a demo recording under a new name, the next stops it.

#include "app/mainwindow.h"
#include "app/application.h"
#include "app/termination.h"

int main(int argc, char **argv)
{
    if (const auto exitCode = kelbo::AnswerCommandLine(argc, argv))
        return *exitCode;
    kelbo::KelboApplication app(argc, argv);
    kelbo::QuitOnTerminationSignals();
    kelbo::UseReadableTexts();
    kelbo::InstallJpegWarningBox();
    kelbo::Forms forms;
    if (kelbo::TerminationRequested()) // while a box of the start-up was open
        return 0;
    frmMain->show();
    return app.exec();
}
