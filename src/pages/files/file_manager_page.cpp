#include "pages/files/file_manager_page.h"

#include "pages/page_context.h"

FileManagerPage::FileManagerPage(PageContext& context, QWidget* parent)
    : PlaceholderPage(QStringLiteral("fileManagerPage"), QStringLiteral("文件管理"), QStringLiteral("文件管理即将上线"),
                                                                                                    &context.navigator,
                                                                                                    parent) {}
