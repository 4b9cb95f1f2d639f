#pragma once

#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TGroupBox.h"
#include "platform/TListBox.h"
#include "platform/TTreeView.h"

// The main window: the item tree on the left, the load button, the search box with its button, and the
// explanation list.
class TForm1 : public TForm {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TTreeView* TreeView1;
    TButton* Button1;
    TGroupBox* GroupBox1;
    TEdit* Edit1;
    TButton* Button2;
    TGroupBox* GroupBox2;
    TListBox* ListBox1;

    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
};

// The one main window, from its creation until the program ends.
extern TForm1* Form1;
