#include <gtest/gtest.h>

#include "core/buffer.h"
#include "core/engine_factories.h"
#include "core/interface_mng.h"

namespace {

int g_factoriesAlive = 0;

class Obj : public QLibUnknown<IUnknown> {};

// A factory that counts how many of its kind are alive.
class CountedFactory : public QLibFactory<Obj> {
public:
    CountedFactory() { ++g_factoriesAlive; }
    ~CountedFactory() override { --g_factoriesAlive; }
};

// Rows a higher library would add (numbers past the engine table).
constexpr GUID kRowA = MakeGUID("{0a000000-0000-0000-0000-0000000000a1}");
constexpr GUID kRowB = MakeGUID("{0b000000-0000-0000-0000-0000000000b2}");
IQFactory* MakeCounted() { return new CountedFactory; }

TEST(EngineFactories, RowsGrowInRowOrderAndRegisterOnce) {
    auto rows = QLibGetEngineFactoryRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].row, 1);
    EXPECT_EQ(rows[0].clsid, QLibBuffer::CLSID);

    const QLibEngineFactoryRow added[] = {{91, kRowB, MakeCounted}, {90, kRowA, MakeCounted}};
    QLibAddEngineFactoryRows(added);
    QLibAddEngineFactoryRows(added);  // a second call adds nothing
    rows = QLibGetEngineFactoryRows();
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].row, rows[i].row);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 2].clsid, kRowA);
    EXPECT_EQ(rows.back().clsid, kRowB);

    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    EXPECT_EQ(g_factoriesAlive, 2);
    EXPECT_NE(mng->GetFactory(kRowA), nullptr);
    // Running the table again keeps the first factories and leaks none of the new ones.
    EXPECT_EQ(RegisterEngineFactories(), QLIB_S_OK);
    EXPECT_EQ(g_factoriesAlive, 2);

    // Every row's class is made with count 1.
    for (const auto& r : rows) {
        IUnknown* out = nullptr;
        ASSERT_EQ(mng->CreateInstance(r.clsid, &out), QLIB_S_OK) << r.row;
        EXPECT_EQ(out->Release(), 0u) << r.row;
    }
    QLibReleaseInterfaceMng();
    EXPECT_EQ(g_factoriesAlive, 0);  // the manager's destruction released them all
}

TEST(EngineFactories, FactoryTemplateMakesUnreferencedObjects) {
    ref_ptr<QLibFactory<QLibBuffer>> f(new QLibFactory<QLibBuffer>);
    QLibBuffer* b = f->Create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetRefCount(), 0u);
    delete b;
    IUnknown* u = f->CreateObject();
    ASSERT_NE(u, nullptr);
    u->AddRef();
    EXPECT_EQ(u->Release(), 0u);
}

}  // namespace
