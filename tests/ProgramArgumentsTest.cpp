/*
 * Checks what the program does with its command line, in two halves. The first calls
 * AnswerProgramArguments directly with a string stream and compares the returned status and the
 * text written. The second starts a real application and window with options that Qt itself
 * understands, and compares the result with a start without arguments. Both halves get their argc
 * and argv from Argv, which has to outlive whatever was given its pointers.
 */
#include "TestFiles.h"

#include "knowledge/LoadCommand.h"
#include "platform/SystemFiles.h"
#include "ui/Form1.h"
#include "ui/ProgramArguments.h"
#include "widgets/TApplication.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QStyle>
#include <QWindow>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// argv as main receives it: the program's name first, then the arguments, then a null pointer.
class Argv {
public:
    // The strings must all be in place before a pointer is taken: inserting the name afterwards
    // would move them and leave the pointers dangling.
    explicit Argv(std::vector<std::string> arguments) : texts_(std::move(arguments))
    {
        texts_.insert(texts_.begin(), "kbexplain");
        for (std::string& text : texts_)
            pointers_.push_back(text.data());
        // The terminator is not counted, so {"--help"} gives a count of 2 and three pointers.
        pointers_.push_back(nullptr);
        count_ = static_cast<int>(texts_.size());
    }

    // A reference, because QApplication takes argc by reference and may lower it when it removes
    // options it knows.
    [[nodiscard]] int& Count() { return count_; }
    [[nodiscard]] char** Vector() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

struct AnswerCase {
    const char* name;
    std::vector<std::string> arguments;
    // Empty when no argument was answered, otherwise the status returned.
    std::optional<int> status;
    std::string output; // for --help, a part of the output
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of AnswerCase;
// failures then show the case's name.
void PrintTo(const AnswerCase& test, std::ostream* out) { *out << test.name; }

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AnswerOnlyHelpAndVersion)
{
    const AnswerCase& test = GetParam();
    Argv argv(test.arguments);
    std::ostringstream out;
    EXPECT_EQ(AnswerProgramArguments(argv.Count(), argv.Vector(), "9.8.7", out), test.status);
    // Only the opening of the help is compared, as the rest holds paths that differ between
    // machines. An empty expected output requires that nothing was written.
    if (test.output.starts_with("Usage:"))
        EXPECT_TRUE(out.str().starts_with(test.output)) << out.str();
    else
        EXPECT_EQ(out.str(), test.output);
}

const std::string kUsage = "Usage: kbexplain [--help | --version]\n";

// Matching is exact and case-sensitive, and the scan passes over what it doesn't know: "bd.txt"
// before "--help" still gives the help. The names become parts of test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ProgramArguments, Answers,
    testing::Values(
        AnswerCase{"none", {}, std::nullopt, ""}, AnswerCase{"version", {"--version"}, 0, "kbexplain 9.8.7\n"},
        AnswerCase{"help", {"--help"}, 0, kUsage},
        AnswerCase{"first_of_both_wins", {"--version", "--help"}, 0, "kbexplain 9.8.7\n"},
        AnswerCase{"help_after_ignored_ones", {"bd.txt", "--help"}, 0, kUsage},
        AnswerCase{"near_misses_ignored", {"-h", "-v", "--Help", "--version=2", "-help", "help", ""}, std::nullopt, ""},
        AnswerCase{
            "toolkit_options_ignored", {"-qwindowtitle", "Hello", "-reverse", "-style", "windows"}, std::nullopt, ""}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

TEST(ProgramArguments, HelpNamesThePathsALoadReadsAndTheManualPage)
{
    TempDir dir;
    WorkingDirectory cwd(dir.Path());
    Argv argv({"--help"});
    std::ostringstream out;
    ASSERT_EQ(AnswerProgramArguments(argv.Count(), argv.Vector(), "1", out), 0);
    const std::string help = out.str();
    // The newline in each search makes the path end its line, so a longer path that merely begins
    // the same way does not match.
    EXPECT_NE(help.find(FullPathName("bd.txt") + "\n"), std::string::npos) << help;
    EXPECT_NE(help.find(DefaultKnowledgeBaseFiles().attributes + "\n"), std::string::npos) << help;
    EXPECT_NE(help.find(ProgramDirectory() + "/bd.ini\n"), std::string::npos) << help;
    EXPECT_NE(help.find("kbexplain(1)"), std::string::npos) << help;
}

TEST(ProgramArguments, FailedWriteIsAnError)
{
    Argv argv({"--version"});
    // A stream without a buffer has badbit set from the start, so status 1 has to come from the
    // stream's state.
    std::ostream out(nullptr); // every write fails, as on a full disk
    EXPECT_EQ(AnswerProgramArguments(argv.Count(), argv.Vector(), "1", out), 1);
}

// The window as the program shows it, for the arguments given; the application is Qt's one for the scope.
struct ShownWindow {
    explicit ShownWindow(std::vector<std::string> arguments) : argv(std::move(arguments))
    {
        // Qt needs the application before the first widget, and the events are run so that the
        // window has settled before it is measured.
        application = std::make_unique<TApplication>(argv.Count(), argv.Vector());
        form = std::make_unique<TForm1>();
        form->show();
        QApplication::processEvents();
    }
    // The form goes before the application it depends on; argv is declared first and so is
    // destroyed last, since QApplication keeps referring to it.
    ~ShownWindow()
    {
        form.reset();
        application.reset();
    }

    Argv argv;
    std::unique_ptr<TApplication> application;
    std::unique_ptr<TForm1> form;
};

struct ToolkitCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const ToolkitCase& test, std::ostream* out) { *out << test.name; }

class ToolkitOptions : public testing::TestWithParam<ToolkitCase> {};

// Each of Qt's own options, had it reached the toolkit, would change one of these from what a plain start shows.
TEST_P(ToolkitOptions, ChangeNothing)
{
    QString plainStyle;
    QFont plainFont;
    QSize plainSize;
    {
        // This block ends before the second window is made, because only one application may exist
        // at a time; the values are copied out for that reason.
        ShownWindow plain({});
        plainStyle = QApplication::style()->name();
        plainFont = QApplication::font();
        plainSize = plain.form->size();
    }
    TempDir dir;
    std::vector<std::string> arguments = GetParam().arguments;
    // The file's path is known only once the folder exists, so the cases carry this word in its
    // place.
    for (std::string& argument : arguments)
        if (argument == "STYLESHEET")
            argument = dir.Write("red.qss", "* { color: red; background: black; font-size: 40px; }");

    // One more for the program's name: {"-style", "windows"} gives 3.
    const int count = static_cast<int>(arguments.size()) + 1;
    ShownWindow shown(arguments);
    EXPECT_EQ(shown.argv.Count(), count) << "the toolkit took arguments out of argv";
    // Qt's own list holds one entry although argv still has them all.
    EXPECT_EQ(QCoreApplication::arguments().size(), 1);
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_EQ(shown.form->windowTitle(), QStringLiteral("Form1"));
    // Checked on the native window too, whose title can differ from the widget's.
    EXPECT_EQ(shown.form->windowHandle()->title(), QStringLiteral("Form1"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(shown.form->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QApplication::style()->name(), plainStyle);
    EXPECT_EQ(QApplication::font(), plainFont);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // Catches -qwindowgeometry, which would ask for 200 by 100, and a style sheet's larger font.
    EXPECT_EQ(shown.form->size(), plainSize);
}

// The style option appears in both spellings, separate and joined by "=". The last case combines
// options to show that they are also ignored together; its nine arguments make a count of 10.
INSTANTIATE_TEST_SUITE_P(ProgramArguments, ToolkitOptions,
                         testing::Values(ToolkitCase{"qwindowtitle", {"-qwindowtitle", "Hello"}},
                                         ToolkitCase{"reverse", {"-reverse"}},
                                         ToolkitCase{"style", {"-style", "windows"}},
                                         ToolkitCase{"style_joined", {"-style=windows"}},
                                         ToolkitCase{"stylesheet", {"-stylesheet", "STYLESHEET"}},
                                         ToolkitCase{"qwindowgeometry", {"-qwindowgeometry", "200x100+0+0"}},
                                         ToolkitCase{"platform", {"-platform", "minimal"}},
                                         ToolkitCase{"all_at_once",
                                                     {"-reverse", "-qwindowtitle", "Hello", "-style", "windows",
                                                      "-stylesheet", "STYLESHEET", "-platform", "minimal"}}),
                         [](const testing::TestParamInfo<ToolkitCase>& row) { return std::string(row.param.name); });

} // namespace
