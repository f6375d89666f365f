// The category lists shared by the chat's bubbles: one load per key, failures not kept, the
// newest refresh kept, and nothing left after a clear.

#include "models/chat_response.h"
#include "services/api/api_service.h"
#include "services/category_lists.h"
#include "support/backend_client.h"
#include "support/demo_world.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The work category is loaded from its own path; the records row sends its category through the
// records path.
const QString kWorkPath = QStringLiteral("/ai/api/work-tasks");
const QString kRecordsPath = QStringLiteral("/ai/api/records");

// Builds a minimal list item with a pending status, the status the loads ask for.
Json task(qint64 id, const char* title) { return {{"id", id}, {"title", title}, {"status", "pending"}}; }

}  // namespace

class TestCategoryLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test gets a started backend, a fresh client holding a token and a new CategoryLists, so
    // no cache or in-flight load carries over from the previous test.
    void init() {
        QVERIFY(client.startBackend());
        client.freshClient();
        client.holdToken(QStringLiteral("token"));
        lists = std::make_unique<CategoryLists>(*client.api);
    }
    void cleanup() { lists.reset(); }

    // The key joins user id and category with a bar; a missing user becomes 0.
    void theKeyHoldsTheUserAndTheCategory() {
        QCOMPARE(CategoryLists::cacheKey(12, QStringLiteral("工作")), QStringLiteral("12|工作"));
        QCOMPARE(CategoryLists::cacheKey(std::nullopt, QStringLiteral("读书")), QStringLiteral("0|读书"));
    }

    // The work row expects an empty subcategory_name query value; the records row expects the
    // category itself there.
    void twoBubblesShareOneLoad_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("subcategory");
        QTest::newRow("work") << "工作" << kWorkPath << "";
        QTest::newRow("records") << "读书" << kRecordsPath << "读书";
    }
    void twoBubblesShareOneLoad() {
        QFETCH(QString, category);
        QFETCH(QString, path);
        QFETCH(QString, subcategory);
        // The 200 ms delay keeps the first load in flight while the second ensureLoaded runs, so
        // the second sees the key loading and sends nothing; only one request reaches the path.
        client.backend.script("GET", path, ScriptedAnswer::json(Json::array({task(1, "写周报")})).after(200));
        QSignalSpy finished(lists.get(), &CategoryLists::loadFinished);
        lists->ensureLoaded(7, category);
        lists->ensureLoaded(7, category);
        const QString key = CategoryLists::cacheKey(7, category);
        QVERIFY(lists->isLoading(key));
        QVERIFY(finished.wait(10000));
        QCOMPARE(client.backend.requestsTo(path).size(), 1);
        const RecordedRequest sent = client.backend.requestsTo(path).first();
        QCOMPARE(sent.queryValue("status"), QStringLiteral("pending"));
        QCOMPARE(sent.queryValue("subcategory_name"), subcategory);
        QCOMPARE(lists->cachedList(key)->size(), size_t(1));
        // Loaded: a later bubble asks nothing more.
        lists->ensureLoaded(7, category);
        QVERIFY(!lists->isLoading(key));
        QCOMPARE(client.backend.requestsTo(path).size(), 1);
    }

    void aFailedLoadIsNotKept() {
        // scriptOnce answers only the first request with 500; later requests fall through to the
        // scripted list.
        client.backend.scriptOnce("GET", kWorkPath, ScriptedAnswer::json(500, Json::object()));
        client.backend.script("GET", kWorkPath, ScriptedAnswer::json(Json::array({task(1, "写周报")})));
        QSignalSpy finished(lists.get(), &CategoryLists::loadFinished);
        const QString key = CategoryLists::cacheKey(7, CategoryLists::kWorkCategory);
        lists->ensureLoaded(7, CategoryLists::kWorkCategory);
        QVERIFY(finished.wait(10000));
        // After a failure the key is neither cached nor loading, so the next ensureLoaded is free
        // to send again.
        QVERIFY(!lists->hasCachedList(key));
        QVERIFY(!lists->isLoading(key));
        // The next bubble asks again, and this time the list comes.
        lists->ensureLoaded(7, CategoryLists::kWorkCategory);
        QVERIFY(finished.wait(10000));
        QCOMPARE(client.backend.requestsTo(kWorkPath).size(), 2);
        QVERIFY(lists->hasCachedList(key));
    }

    void aFailedRefreshKeepsTheOlderList() {
        client.backend.scriptOnce("GET", kWorkPath, ScriptedAnswer::json(Json::array({task(1, "写周报")})));
        // The first refresh succeeds with one item and the second gets 500: the error's message is
        // checked, and the cached list still holds the first refresh's single item.
        client.backend.scriptOnce("GET", kWorkPath, ScriptedAnswer::json(500, Json::object()));
        const QString key = CategoryLists::cacheKey(7, CategoryLists::kWorkCategory);
        QVERIFY(runTask(lists->refresh(7, CategoryLists::kWorkCategory)).ok());
        const auto failed = runTask(lists->refresh(7, CategoryLists::kWorkCategory));
        QVERIFY(failed.finished && failed.error);
        QCOMPARE(failed.error->message(), QStringLiteral("获取工作任务失败"));
        QCOMPARE(lists->cachedList(key)->size(), size_t(1));
    }

    void theRefreshStartedLastIsKept() {
        // The first refresh's answer comes after the second's.
        client.backend.scriptOnce("GET", kWorkPath,
                                  ScriptedAnswer::json(Json::array({task(1, "旧"), task(2, "旧")})).after(600));
        // The older answer waits 600 ms while this one comes at once, so the newer list lands
        // first; the older list arriving afterwards must not replace it, which is why one item is
        // expected.
        client.backend.scriptOnce("GET", kWorkPath, ScriptedAnswer::json(Json::array({task(3, "新")})));
        // launch starts the task and returns its shared outcome without waiting, so both refreshes
        // are in flight together.
        const auto older = launch(lists->refresh(7, CategoryLists::kWorkCategory));
        // The 50 ms wait lets the older request reach the backend first, so it takes the delayed
        // scriptOnce answer.
        QTest::qWait(50);
        const auto newer = launch(lists->refresh(7, CategoryLists::kWorkCategory));
        QTRY_VERIFY_WITH_TIMEOUT(older->finished && newer->finished, 10000);
        const Json kept = *lists->cachedList(CategoryLists::cacheKey(7, CategoryLists::kWorkCategory));
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept[0].value("title", ""), "新");
    }

    void aClearForgetsListsAndLateAnswers() {
        client.backend.script("GET", kWorkPath, ScriptedAnswer::json(Json::array({task(1, "写周报")})).after(300));
        const QString key = CategoryLists::cacheKey(7, CategoryLists::kWorkCategory);
        const auto load = launch(lists->refresh(7, CategoryLists::kWorkCategory));
        // clear runs while the 300 ms answer is still pending; when that answer arrives, nothing
        // is cached and the key is not marked as loading.
        lists->clear();
        QTRY_VERIFY_WITH_TIMEOUT(load->finished, 10000);
        // The answer came for a session that has ended: nothing of it stays.
        QVERIFY(!lists->hasCachedList(key));
        QVERIFY(!lists->isLoading(key));
    }

    void theDemoWorldAnswersWithTheOpenItems() {
        // The demo world answers a category message with its open items: two for the work
        // category, and for a freshly added custom category with none an empty list with an add
        // action. The refresh for user 1 then loads the same two items.
        auto world = DemoWorld::install(client.backend);
        ApiService& api = *client.api;
        QVERIFY(runTask(api.login(DemoWorld::kUsername, DemoWorld::kPassword)).ok());
        const ChatResponse work = runTask(api.sendMessage(QStringLiteral("工作"))).get();
        QCOMPARE(work.response, QStringLiteral("未完成工作（共2个）：\n1. 写周报\n2. 准备周一例会"));
        QVERIFY(runTask(api.addCustomCategory(QStringLiteral("健身"))).ok());
        const ChatResponse empty = runTask(api.sendMessage(QStringLiteral("健身"))).get();
        QVERIFY(empty.emptyList.value_or(false) && empty.addAction.value_or(false));
        QCOMPARE(empty.subcategoryName.value_or(QString()), QStringLiteral("健身"));
        // What the list loads agrees with what the answer said.
        QVERIFY(runTask(lists->refresh(1, QStringLiteral("工作"))).ok());
        QCOMPARE(lists->cachedList(CategoryLists::cacheKey(1, QStringLiteral("工作")))->size(), size_t(2));
    }

private:
    BackendClient client;
    // Held by pointer so init can build a new one and cleanup destroy it around each test.
    std::unique_ptr<CategoryLists> lists;
};

QTEST_GUILESS_MAIN(TestCategoryLists)
#include "tst_category_lists.moc"
