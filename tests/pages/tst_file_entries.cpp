// The file store's readers: categories and icons by MIME type, the three size texts, the filter
// and the names of a batch download.
#include "pages/files/file_entries.h"
#include "pages/files/file_transfers.h"

#include <QtTest>

using file_entries::IconKind;

// Registering IconKind as a metatype lets QTest store it in a data column and fetch it with
// QFETCH; without this, addColumn<IconKind> and QFETCH(IconKind, ...) do not compile.
Q_DECLARE_METATYPE(IconKind)

class TestFileEntries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs one MIME string with the category text and the icon expected for it. Category
    // and icon are chosen separately, so one category can come with several icons (the archive
    // rows expect both kArchive and kFile).
    void categoryAndIconByMimeType_data() {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("category");
        QTest::addColumn<IconKind>("icon");
        QTest::newRow("png") << "image/png"
                             << "图片" << IconKind::kImage;
        QTest::newRow("video") << "video/mp4"
                               << "视频" << IconKind::kVideo;
        QTest::newRow("audio") << "audio/mpeg"
                               << "音频" << IconKind::kAudio;
        QTest::newRow("pdf") << "application/pdf"
                             << "文档" << IconKind::kPdf;
        QTest::newRow("plain text: a document with the plain icon") << "text/plain"
                                                                    << "文档" << IconKind::kFile;
        QTest::newRow("word") << "application/msword"
                              << "文档" << IconKind::kDocument;
        QTest::newRow("excel") << "application/vnd.ms-excel"
                               << "文档" << IconKind::kTable;
        // This type's text contains both "officedocument" and "sheet". The expected icon is
        // kDocument, not kTable, so the document test must win over the sheet test.
        QTest::newRow("xlsx: document before sheet")
            << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
            << "文档" << IconKind::kDocument;
        QTest::newRow("zip") << "application/zip"
                             << "压缩包" << IconKind::kArchive;
        QTest::newRow("rar") << "application/x-rar-compressed"
                             << "压缩包" << IconKind::kArchive;
        QTest::newRow("7z: plain icon") << "application/x-7z-compressed"
                                        << "压缩包" << IconKind::kFile;
        QTest::newRow("tar: plain icon") << "application/x-tar"
                                         << "压缩包" << IconKind::kFile;
        // An empty string and an unknown type both fall through to the fallback category with the
        // plain icon.
        QTest::newRow("empty") << ""
                               << "其他" << IconKind::kFile;
        QTest::newRow("octet stream") << "application/octet-stream"
                                      << "其他" << IconKind::kFile;
        // Matching is exact on case: "IMAGE/PNG" does not reach the picture branch and lands in
        // the fallback category.
        QTest::newRow("case-sensitive") << "IMAGE/PNG"
                                        << "其他" << IconKind::kFile;
    }
    // Both functions take only the MIME string, so each row checks them independently against the
    // same input.
    void categoryAndIconByMimeType() {
        QFETCH(QString, mime);
        QFETCH(QString, category);
        QFETCH(IconKind, icon);
        QCOMPARE(file_entries::category(mime), category);
        QCOMPARE(file_entries::iconKind(mime), icon);
    }

    // Each value is raw JSON text that is put under "file_size" before bytes() reads it, so
    // absent, string, fractional and list values reach the reader as real JSON types. The three
    // columns are the row, storage and viewer formats.
    void sizeTexts_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("storage");
        QTest::addColumn<QString>("viewer");
        // A JSON null gives 0 bytes. The storage form never prints plain bytes and shows "0.0 KB"
        // here.
        QTest::newRow("absent") << QByteArray("null") << "0 B"
                                << "0.0 KB"
                                << "0 B";
        // The storage form divides by 1024 with one decimal: 512/1024 = 0.5 and 500/1024 ≈ 0.488
        // both give "0.5 KB". Likewise 1023/1024 ≈ 0.999 rounds up to "1.0 KB".
        QTest::newRow("512") << QByteArray("512") << "512 B"
                             << "0.5 KB"
                             << "512 B";
        QTest::newRow("500") << QByteArray("500") << "500 B"
                             << "0.5 KB"
                             << "500 B";
        QTest::newRow("1023") << QByteArray("1023") << "1023 B"
                              << "1.0 KB"
                              << "1023 B";
        QTest::newRow("1024") << QByteArray("1024") << "1.0 KB"
                              << "1.0 KB"
                              << "1.0 KB";
        // The unit is chosen before rounding. 1048575 is still below 1048576, so it stays in KB,
        // and 1048575/1024 ≈ 1023.999 prints as "1024.0 KB".
        QTest::newRow("1048575") << QByteArray("1048575") << "1024.0 KB"
                                 << "1024.0 KB"
                                 << "1024.0 KB";
        QTest::newRow("1048576") << QByteArray("1048576") << "1.0 MB"
                                 << "1.0 MB"
                                 << "1.0 MB";
        // At 1073741824 the three forms split. The row form shows one decimal in GB, and the
        // storage form shows two decimals in GB. The viewer form stops at MB: 1073741824/1048576 =
        // 1024.0 MB.
        QTest::newRow("1 GiB") << QByteArray("1073741824") << "1.0 GB"
                               << "1.00 GB"
                               << "1024.0 MB";
        QTest::newRow("2 GiB") << QByteArray("2147483648") << "2.0 GB"
                               << "2.00 GB"
                               << "2048.0 MB";
        // A JSON string holding digits is read as that number, so "2048" gives 2048/1024 = 2.0 KB.
        // A string without digits, a fraction and a list all count as 0 bytes.
        QTest::newRow("numeric text") << QByteArray("\"2048\"") << "2.0 KB"
                                      << "2.0 KB"
                                      << "2.0 KB";
        QTest::newRow("unreadable text") << QByteArray("\"large\"") << "0 B"
                                         << "0.0 KB"
                                         << "0 B";
        QTest::newRow("a fraction counts 0") << QByteArray("12.5") << "0 B"
                                             << "0.0 KB"
                                             << "0 B";
        QTest::newRow("a list counts 0") << QByteArray("[1]") << "0 B"
                                         << "0.0 KB"
                                         << "0 B";
    }
    void sizeTexts() {
        QFETCH(QByteArray, value);
        QFETCH(QString, row);
        QFETCH(QString, storage);
        QFETCH(QString, viewer);
        const Json entry{{"file_size", json::parse(value)}};
        const qint64 bytes = file_entries::bytes(entry, "file_size");
        QCOMPARE(file_entries::formatFileSize(bytes), row);
        QCOMPARE(file_entries::formatStorageSize(bytes), storage);
        QCOMPARE(file_entries::formatViewerSize(bytes), viewer);
    }

    // The search text is matched case-insensitively against both the name and the description. The
    // category narrows by MIME type, and results keep the input order.
    void filterByCategoryAndSearch_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("all") << "全部"
                             << "" << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("upper-case word finds name and description") << "全部"
                                                                    << "REPORT" << QList<int>{1, 2};
        // The search is not trimmed. "report " matches "Annual Report 2024" in entry 2 but not
        // "report.pdf" in entry 1, because the trailing blank must match too.
        QTest::newRow("trailing blank is kept") << "全部"
                                                << "report " << QList<int>{2};
        QTest::newRow("chinese") << "全部"
                                 << "风景" << QList<int>{3};
        // Entry 5 has image/jpeg, no name and a null description. It still counts as a picture, so
        // missing or null text fields must not throw or exclude it.
        QTest::newRow("pictures") << "图片"
                                  << "" << QList<int>{3, 5};
        QTest::newRow("pictures and search") << "图片"
                                             << "风" << QList<int>{3};
        // Entry 4 has no mime_type and a numeric original_name. It falls into the fallback
        // category, so a non-string name must be tolerated.
        QTest::newRow("without a mime type: other") << "其他"
                                                    << "" << QList<int>{4};
        QTest::newRow("nothing") << "视频"
                                 << "" << QList<int>{};
    }
    void filterByCategoryAndSearch() {
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QList<int>, ids);
        // The fixture covers the edge cases the rows rely on: missing keys, a null description, a
        // non-string name, and names in Chinese.
        const Json files = Json::parse(R"([
            {"id": 1, "original_name": "report.pdf", "mime_type": "application/pdf"},
            {"id": 2, "original_name": "年报.doc", "mime_type": "application/msword", "description": "Annual Report 2024"},
            {"id": 3, "original_name": "风景.png", "mime_type": "image/png"},
            {"id": 4, "original_name": 42},
            {"id": 5, "mime_type": "image/jpeg", "description": null}
        ])");
        QList<int> shown;
        for (const Json& entry : file_entries::filter(files, category, search)) shown << entry.at("id").get<int>();
        QCOMPARE(shown, ids);
    }

    // batchNames returns one output name per input entry, in the same order. Clashing names get "
    // (n)" inserted before the extension, starting at 2.
    void batchNamesKeepEveryFile_data() {
        QTest::addColumn<QByteArray>("batch");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain") << QByteArray(R"([{"id":1,"original_name":"a.txt"},{"id":2,"original_name":"b.txt"}])")
                               << QStringList{"a.txt", "b.txt"};
        QTest::newRow("no name") << QByteArray(R"([{"id":7}])") << QStringList{"file_7"};
        // The clash test ignores case, so "报告.PDF" counts as a third copy and becomes "(3)". It
        // still keeps its own upper-case extension.
        QTest::newRow("same name twice and thrice")
            << QByteArray(R"([{"id":1,"original_name":"报告.pdf"},{"id":2,"original_name":"报告.pdf"},)"
                          R"({"id":3,"original_name":"报告.PDF"}])")
            << QStringList{"报告.pdf", "报告 (2).pdf", "报告 (3).PDF"};
        QTest::newRow("without extension")
            << QByteArray(R"([{"id":1,"original_name":"notes"},{"id":2,"original_name":"notes"}])")
            << QStringList{"notes", "notes (2)"};
        // Both '/' and '\\' count as separators, and only the last part is kept. Both entries
        // therefore become "passwd" and then clash, giving "passwd (2)".
        QTest::newRow("folders are dropped") << QByteArray(R"([{"id":1,"original_name":"../../etc/passwd"},)"
                                                           R"({"id":2,"original_name":"..\\x\\..\\passwd"}])")
                                             << QStringList{"passwd", "passwd (2)"};
        // When stripping leaves no usable name, as with "..", the same "file_" plus id fallback is
        // used as for a missing name.
        QTest::newRow("nothing left") << QByteArray(R"([{"id":4,"original_name":".."}])") << QStringList{"file_4"};
    }
    void batchNamesKeepEveryFile() {
        QFETCH(QByteArray, batch);
        QFETCH(QStringList, names);
        QCOMPARE(FileTransfers::batchNames(json::parse(batch)), names);
    }
};

// QTEST_MAIN builds the application object and runs each private slot. Each *_data slot runs first
// and feeds its rows, one by one, to the slot with the same name.
QTEST_MAIN(TestFileEntries)
#include "tst_file_entries.moc"
