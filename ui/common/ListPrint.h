#pragma once
// Printing of any list grid: the printer set-up dialog, then every row of the
// grid's model, page by page with the heading row on each page.
#include <QString>
#include <functional>

class QAbstractItemModel;
class QPrinter;
class QWidget;

// "打印": printer set-up, then the list; false when cancelled or failed (the
// failure is shown). The title is given in Chinese and printed as this
// edition's caption of it (EditionCaption).
bool PrintList(const QAbstractItemModel& model, const QString& title, QWidget* parent = nullptr);

// Prints the list on a printer that is set up already; raises KvError.
// Returns the number of pages.
int PrintModel(QPrinter& printer, const QAbstractItemModel& model, const QString& title);

// The printer set-up step: true to print. The default shows the print dialog;
// tests set one that chooses a PDF file. An empty function restores the default.
using PrinterSetup = std::function<bool(QPrinter& printer, QWidget* parent)>;
void SetPrinterSetup(PrinterSetup setup);
