/*
 * Builds the main window and connects its two buttons to the load and search commands. The tree's
 * items are the state both share: a load is handed them together with Files and Room, and a search
 * gets the same items with the text of Edit1 and the items of ListBox1.
 */
#include "ui/Form1.h"

#include "knowledge/LoadCommand.h"
#include "search/SearchCommand.h"

TForm1* Form1 = nullptr;

namespace {
template <typename Control>
Control* Named(Control* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}
} // namespace

// Members are initialised in the header's order of declaration, so GroupBox1 must stay declared
// before Edit1 and Button2, and GroupBox2 before ListBox1, which take them as parents.
TForm1::TForm1(QWidget* parent)
    : TForm(parent), TreeView1(Named(new TTreeView(this), "TreeView1")),
      Button1(Named(new TButton(QStringLiteral("[load bd]"), this), "Button1")),
      GroupBox1(Named(new TGroupBox(QStringLiteral("[search]"), this), "GroupBox1")),
      Edit1(Named(new TEdit(GroupBox1), "Edit1")),
      Button2(Named(new TButton(QStringLiteral("[search]"), GroupBox1), "Button2")),
      GroupBox2(Named(new TGroupBox(QStringLiteral("[result of search]"), this), "GroupBox2")),
      ListBox1(Named(new TListBox(GroupBox2), "ListBox1"))
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    SetFrame(QStringLiteral("Form1"), 192, 119, 600, 500);

    TreeView1->setIndentation(Scaled(19));
    Place(TreeView1, 0, 0, 400, 500);
    Place(Button1, 408, 8, 185, 25);
    Place(GroupBox1, 408, 40, 185, 81);
    Place(Edit1, 8, 20, 169, 21);
    Place(Button2, 8, 48, 169, 25);
    Place(GroupBox2, 408, 128, 185, 369);
    Place(ListBox1, 8, 16, 169, 345);

    // Controls without a caption are named for assistive technology by their role in the window.
    TreeView1->setAccessibleName(QStringLiteral("knowledge base"));
    Edit1->setAccessibleName(QStringLiteral("search text"));
    ListBox1->setAccessibleName(QStringLiteral("result of search"));

    // Each call continues from the control that the one before ended on; Qt needs such a chain
    // made in this order.
    setTabOrder(TreeView1, Button1);
    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, Button2);
    setTabOrder(Button2, ListBox1);
    TreeView1->setFocus();

    Button1->OnClick = [this](QObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](QObject* sender) { Button2Click(sender); };
}

TForm1::~TForm1()
{
    // If a later form has taken over the pointer, destroying this one leaves it alone.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::Button1Click(QObject*) { LoadKnowledgeBase(*TreeView1->Items(), Files, &Room); }

void TForm1::Button2Click(QObject*) { SearchKnowledgeBase(*TreeView1->Items(), Edit1->Text(), *ListBox1->Items()); }
