#pragma once

#include "client/records/RecordFile.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QDateTime;

// "添加上网记录": a connection entered by hand. Nothing is validated: an
// empty user, an end before the start or empty byte counts are taken as
// typed.
class CAddRecordDlg : public QDialog
{
    Q_OBJECT
public:
    // Start and end show `now`.
    explicit CAddRecordDlg(const QDateTime& now, QWidget* parent = nullptr);

    // The entry as typed, closed normally ("正常断开").
    records::RecordEntry Entry() const;

    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* IpEdit() const { return m_ip; }
    QDateEdit* StartDate() const { return m_startDate; }
    QTimeEdit* StartTime() const { return m_startTime; }
    QDateEdit* EndDate() const { return m_endDate; }
    QTimeEdit* EndTime() const { return m_endTime; }
    QLineEdit* SentEdit() const { return m_sent; }
    QLineEdit* ReceivedEdit() const { return m_received; }

private:
    // "%d.%d.%d.%d" of the four fields; an untouched or empty field is 0.
    std::string IpText() const;

    QLineEdit* m_user;
    QLineEdit* m_ip;
    QDateEdit* m_startDate;
    QTimeEdit* m_startTime;
    QDateEdit* m_endDate;
    QTimeEdit* m_endTime;
    QLineEdit* m_sent;
    QLineEdit* m_received;
};
