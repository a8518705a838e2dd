#include "client/panel/window/CAddFileDlg.h"

#include "client/common/Gbk.h"
#include "client/panel/AddDialogRules.h"
#include "platform/codepage/Codepage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace cp936::literals;

CAddFileDlg::CAddFileDlg(sys::IMessageBox& messages, QWidget* parent)
    : PanelDialog(QStringLiteral("增加文件"), true, messages, parent), m_browser(&DesktopBrowser)
{
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("path"));
    m_field->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("浏览"), this);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    m_file = new QRadioButton(QStringLiteral("文 件"), this);
    m_file->setObjectName(QStringLiteral("file"));
    m_file->setChecked(true);
    m_folder = new QRadioButton(QStringLiteral("文件夹"), this);
    m_folder->setObjectName(QStringLiteral("folder"));

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_field, 1);
    pathRow->addWidget(browse);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(m_file);
    choiceRow->addWidget(m_folder);
    choiceRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(choiceRow);
    layout->addLayout(Buttons());
    resize(360, sizeHint().height());
}

std::optional<CAddFileDlg::Choice> CAddFileDlg::DesktopBrowser(QWidget* parent, bool folder)
{
    if (!folder) {
        // Linux files often have no extension: "*" stands for "*.*".
        const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("打开"), QString(),
                                                          QStringLiteral("All Files(*.*) (*)"));
        if (path.isEmpty())
            return std::nullopt;
        return Choice{path, true};
    }
    const QUrl url = QFileDialog::getExistingDirectoryUrl(
        parent, QStringLiteral("请选择文件夹路径"), QUrl(), QFileDialog::ShowDirsOnly);
    if (url.isEmpty())
        return std::nullopt;
    return Choice{url.isLocalFile() ? url.toLocalFile() : url.toString(), url.isLocalFile()};
}

void CAddFileDlg::Browse()
{
    std::optional<Choice> choice = m_browser(this, m_folder->isChecked());
    if (!choice)
        return;
    if (!choice->local) {
        Accepted("不能提取此路径！"_gbk);
        return;
    }
    m_path = ToGbk(choice->path);
    m_field->setText(choice->path);
}

void CAddFileDlg::accept()
{
    if (!Accepted(adddialogs::FilePathError(m_path)))
        return;
    PanelDialog::accept();
}
