#pragma once

#include <QApplication>

#include <memory>
#include <vector>

struct ToolkitArguments;

// The application object: the title derived from the program's file name, the program icon, the message
// box and error box behind ShowMessageBox and ShowErrorBox, and the message loop.
// The toolkit sees only the program's name, never the rest of argv: Qt's own options (-qwindowtitle, -reverse,
// -style, -stylesheet, -platform, ...) would otherwise change the window. QT_QPA_PLATFORM still picks the platform.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Creates a form owned by the application and stores it in reference; the first one is the main window.
    template <typename Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        forms_.push_back(std::move(form));
    }

    // Shows the main window and runs the message loop until it is closed.
    int Run();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TApplication(ToolkitArguments& toolkit, int argc, char** argv);

    QString title_;
    std::vector<std::unique_ptr<QWidget>> forms_;
};

// The title for a program file: its name up to the first period, every character after the first in lower case.
[[nodiscard]] QString ApplicationTitle(const QString& programFileName);

extern TApplication* Application;
