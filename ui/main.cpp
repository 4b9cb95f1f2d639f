/*
 * Answers the command-line options first; without one, creates the main window and returns the
 * application's exit status.
 */
#include "ui/Form1.h"
#include "ui/ProgramArguments.h"
#include "widgets/TApplication.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = AnswerProgramArguments(argc, argv, KBEXPLAIN_VERSION, std::cout))
        return *status;
    TApplication application(argc, argv);
    application.CreateForm(Form1);
    return application.Run();
}
