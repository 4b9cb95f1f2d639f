#include "widgets/TApplication.h"

#include "platform/Dialogs.h"
#include "platform/SystemFiles.h"
#include "widgets/Accessibility.h"
#include "widgets/LocalText.h"
#include "widgets/QtDialogs.h"
#include "widgets/RepaintWindows.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <string>

#include "widgets/ProgramIcon.xpm"

TApplication* Application = nullptr;

// QApplication keeps references to argc and argv for its whole life, and only one exists at a time.
struct ToolkitArguments {
    int count = 1;
    std::string name;
    char* vector[2] = {nullptr, nullptr};
};

namespace {

ToolkitArguments& ProgramNameOnly(int argc, char** argv)
{
    static ToolkitArguments arguments;
    // Qt refuses an empty argv; a process started with none still gets a name.
    arguments.name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "kbexplain";
    arguments.vector[0] = arguments.name.data();
    arguments.count = 1;
    return arguments;
}

} // namespace

QString ApplicationTitle(const QString& programFileName)
{
    QString name = programFileName.mid(programFileName.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype period = name.indexOf(QLatin1Char('.')); period >= 0)
        name.truncate(period);
    if (name.isEmpty())
        return name;
    // The first character may be a surrogate pair; it stays as it is.
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

TApplication::TApplication(int& argc, char** argv) : TApplication(ProgramNameOnly(argc, argv), argc, argv) {}

TApplication::TApplication(ToolkitArguments& toolkit, int argc, char** argv)
    : QApplication(toolkit.count, toolkit.vector)
{
    Application = this;
    std::string program = ProgramFileName();
    if (program.empty() && argc > 0 && argv[0] != nullptr)
        program = argv[0];
    const QString programFile = ToDisplayText(program);
    title_ = ApplicationTitle(programFile);
    // The window class, by which desktops group and name the program; the window caption stays its own. A
    // program whose title is empty (a file name such as ".kb") is still grouped, by its file name.
    setApplicationName(title_.isEmpty() ? programFile.mid(programFile.lastIndexOf(QLatin1Char('/')) + 1) : title_);
    // Qt captions a window that has no caption with the display name, which defaults to the class: the boxes
    // of such a program would read ".kb". An empty display name keeps them empty and adds nothing to others.
    if (title_.isEmpty())
        setApplicationDisplayName(QLatin1String(""));
    // Lets Wayland compositors match the window to the installed desktop entry.
    setDesktopFileName(QStringLiteral("io.github.kbexplain.Kbexplain"));
    setWindowIcon(QIcon(QPixmap(kProgramIconXpm)));
    InstallAccessibleInterfaces();

    SetDialogPresenter({
        .messageBox = [this](std::string_view text) { ExecMessageBox(title_, ToShownText(text, LineBreaks::Kept)); },
        .errorBox = [this](std::string_view text) { ExecErrorBox(title_, ToShownText(text, LineBreaks::Kept)); },
        .busyCursor =
            [](bool busy) {
                if (busy)
                    setOverrideCursor(Qt::WaitCursor);
                else
                    restoreOverrideCursor();
            },
    });
    // Often enough that an uncovered window seems to repaint at once, seldom enough to cost the load nothing.
    SetWindowPainter(RepaintEvery(std::chrono::milliseconds(50)));
}

TApplication::~TApplication()
{
    SetWindowPainter({});
    SetDialogPresenter({});
    forms_.clear();
    Application = nullptr;
}

int TApplication::Run()
{
    if (forms_.empty())
        return 0;
    forms_.front()->show();
    return exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // The last line of defence: commands and edits catch their own failures where they are invoked.
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
