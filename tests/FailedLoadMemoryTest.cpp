// A load that fails for want of memory gives back what it took: the next load starts afresh, in a child process
// whose address space is limited, and the user sees one error box for the failure.
#include "HostileFiles.h"
#include "Sanitizers.h"
#include "WindowFixture.h"

#include "platform/Memory.h"
#include "platform/SystemFiles.h"
#include "platform/TTreeNodes.h"

#include <sys/resource.h>

namespace {

class FailedLoadMemory : public WindowFixture {};

// Ten million lines take 20 MB of text and 240 MB of nodes with their child index: room for the text and the
// nodes alone, but not for the index beside them.
TEST_F(FailedLoadMemory, NextLoadStartsAfreshWithTheMemoryGivenBack)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address space limit and AddressSanitizer do not go together";
    constexpr std::size_t kLines = 10'000'000;
    WriteRepeated(dir.File("bd.txt"), "", "x\n", kLines, "");
    const ChildResult child = RunInChild([&] {
        std::string report;
        // Painting starts its threads before the limit, as in HostileMemoryTest.
        form->show();
        form->repaint();
        QCoreApplication::processEvents();
        const std::size_t start = AddressSpaceInUse();
        const std::size_t limit = start + (std::size_t{200} << 20);
        const rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0)
            report += "setrlimit failed\n";
        form->Button1->click();
        QCoreApplication::processEvents();
        form->TreeView1->repaint();
        QCoreApplication::processEvents();
        const std::int32_t placed = form->TreeView1->Items()->Count();
        if (placed <= 0 || placed >= static_cast<std::int32_t>(kLines))
            report += "the tree holds " + std::to_string(placed) + " nodes, not those placed before\n";
        if (errors != std::vector<std::string>{"Unable to insert an item."}) {
            for (const std::string& text : errors)
                report += "error box: " + text + "\n";
        }
        errors.clear();
        Load("A\n\tB\n", "[associations]\nitem1=B\n[values]\nitem1=vB\n");
        Search("vB");
        if (messages != std::vector<std::string>{"2", "A -> B    "} || !errors.empty())
            report += "the next load and search did not go through\n";
        // What is left of the failed load beyond the small one is room that was not given back.
        if (AddressSpaceInUse() > start + (std::size_t{160} << 20))
            report += std::to_string((AddressSpaceInUse() - start) >> 20) + " MB more in use than before the loads\n";
        return report;
    });
    EXPECT_EQ(child.output, "");
    EXPECT_TRUE(child.Succeeded()) << child.Describe();
}

} // namespace
