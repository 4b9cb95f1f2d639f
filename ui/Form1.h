#pragma once

#include "knowledge/LoadCommand.h"
#include "knowledge/ValueStore.h"
#include "widgets/TButton.h"
#include "widgets/TEdit.h"
#include "widgets/TForm.h"
#include "widgets/TGroupBox.h"
#include "widgets/TListBox.h"
#include "widgets/TTreeView.h"

// The main window: the item tree on the left, the load button, the search box and its button, the explanation list.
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

    // What the load button reads: bd.txt in the working directory, bd.ini beside the executable; tests name others.
    KnowledgeBaseFiles Files = DefaultKnowledgeBaseFiles();
    // The room of the last load's values, which the next load fills again.
    ValueRoom Room;
};

// The one main window, from its creation until the program ends.
extern TForm1* Form1;
