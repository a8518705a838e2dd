#pragma once

#include "client/records/RecordQuery.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class RecordTableModel;
struct ClientContext;
namespace records {
class ILocalClock;
class RecordStore;
} // namespace records
namespace sys {
class IMessageBox;
class IOpener;
} // namespace sys

// Opens the record window modally over `parent` ("查询上网记录").
void OpenRecordQuery(ClientContext& context, QWidget* parent);

// "上网记录查询(只查询通过本软件拨号上网的记录)": the online records of the
// month files, filtered by user, year, month and day, with their totals;
// rows are exported, added by hand and deleted here. What it shows comes
// from the plain query (RecordQuery.h).
class CRecordQueryDlg : public QDialog
{
    Q_OBJECT
public:
    // Asks for the export file's path (UTF-8); empty when cancelled.
    using ExportPathChooser = std::function<QString(QWidget* parent)>;
    // Asks for a hand-made entry; empty when cancelled.
    using RecordAsker = std::function<std::optional<records::RecordEntry>(QWidget* parent)>;

    CRecordQueryDlg(const records::RecordStore& store, sys::IMessageBox& messages,
                    sys::IOpener& opener, const records::ILocalClock& clock,
                    QWidget* parent = nullptr);
    ~CRecordQueryDlg() override;

    void SetExportPathChooser(ExportPathChooser chooser)
    {
        m_chooseExportPath = std::move(chooser);
    }
    void SetRecordAsker(RecordAsker asker) { m_askRecord = std::move(asker); }

    // The buttons' actions.
    void Query();
    void SelectAll();
    void DeleteSelected();
    void AddByHand();
    void Export();
    void ShowCharts();

    RecordTableModel& Model() const { return *m_model; }
    QTableView* List() const { return m_list; }
    QLabel* TotalsLine() const { return m_totals; }
    QComboBox* UserBox() const { return m_user; }
    QComboBox* YearBox() const { return m_year; }
    QComboBox* MonthBox() const { return m_month; }
    QComboBox* DayBox() const { return m_day; }
    QPushButton* Button(const QString& text) const;
    // The context menu at a point of the list's viewport; null when none is
    // offered there (no row, or nothing selected).
    bool OffersMenuAt(const QPoint& viewportPos) const;

private:
    records::RecordFilter Filter() const;
    void ShowResult(records::RecordQueryResult result);
    // Deletes the selected rows after the confirmation.
    void ConfirmAndDelete();
    void OpenMenu(const QPoint& viewportPos);

    const records::RecordStore& m_store;
    sys::IMessageBox& m_messages;
    sys::IOpener& m_opener;
    const records::ILocalClock& m_clock;
    RecordTableModel* m_model;
    QTableView* m_list;
    QLabel* m_totals;
    QComboBox* m_user;
    QComboBox* m_year;
    QComboBox* m_month;
    QComboBox* m_day;
    records::RecordFilter m_shown; // the filter of the rows the list holds
    ExportPathChooser m_chooseExportPath;
    RecordAsker m_askRecord;
};
