#include "ui/ProgramArguments.h"

#include "knowledge/LoadCommand.h"
#include "platform/SystemFiles.h"

#include <iostream>

namespace {

// The attribute file's path, or why there is none.
std::string AttributePathOrWhy()
{
    const std::string path = DefaultKnowledgeBaseFiles().attributes;
    return path.empty() ? "none: the system cannot tell where the executable is, so no attribute file is read" : path;
}

// The paths are the ones a load would read from here, so that the help answers "where does it look?" exactly.
void WriteUsage(std::ostream& out)
{
    out << "Usage: kbexplain [--help | --version]\n"
           "\n"
           "Browses a small knowledge base and explains how a node is reached. The load\n"
           "button reads both files and shows the number of nodes; the search button finds\n"
           "a node by its text, or by a value, and lists the way down to it.\n"
           "\n"
           "Files, only read, and read afresh each time the load button is pressed:\n"
           "  bd.txt  the outline, in the current working directory:\n"
           "          "
        << FullPathName("bd.txt")
        << "\n"
           "  bd.ini  the attribute file, in the folder of the program's executable:\n"
           "          "
        << AttributePathOrWhy()
        << "\n"
           "\n"
           "Options:\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "Any other argument is ignored.\n"
           "\n"
           "The manual page kbexplain(1) describes both files and the messages.\n";
}

} // namespace

std::optional<int> AnswerProgramArguments(int argc, const char* const* argv, std::string_view version,
                                          std::ostream& out)
{
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help")
            WriteUsage(out);
        else if (argument == "--version")
            out << "kbexplain " << version << '\n';
        else
            continue;
        // A full disk or a closed pipe must not pass for an answer.
        if (!out.flush()) {
            std::cerr << "kbexplain: cannot write to standard output\n";
            return 1;
        }
        return 0;
    }
    return std::nullopt;
}
