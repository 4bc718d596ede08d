// SPDX-License-Identifier: MIT
// Documents in the host: creating and activating them, saving and reopening parts, refused file
// operations and the error state they leave, and the part's model tree.
#include <fstream>

#include "host_fixture.h"

namespace hostsim_test {
namespace {

// Drives documents through both interfaces of one host and checks that they agree. SetUp keeps the
// two application roots, the documents collection and the API7 error object. Tests create or open
// documents through the collection, reach the API5 part through whichever document is active, and
// use read_errors() after a refusal. Files go under work_dir_, and a document is closed before its
// path is reopened when the test needs the contents read back from disk. Errors outlast the call
// that set them, so loops over several refusals clear them between cases.
class DocumentsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    start_host();
    app5_ = client_->root(kApi5);
    app7_ = client_->root(kApi7);
    docs_ = client_->get_object(app7_, "Documents");
    error_ = client_->get_object(app7_, "KompasError");
  }
  uint64_t add(int type) { return client_->invoke_object(docs_, "Add", {type, true}); }
  // Follows the active document, so the answer changes when another is added, opened or activated.
  // Returns 0 when the active document is not a 3D one.
  uint64_t active_part5() {
    uint64_t doc5 = client_->invoke_object(app5_, "ActiveDocument3D");
    return doc5 ? client_->invoke_object(doc5, "GetPart", {-1}) : 0;
  }
  // The error state on both interfaces, read as a client reads it (API5 reading clears it).
  struct Errors {
    Value code, description, result;
  };
  // The braces evaluate from left to right, and the last call clears the API5 code. Call this once
  // per refusal and keep the result: a second call would return 0 for result while code and
  // description stayed the same.
  Errors read_errors() {
    return {client_->get(error_, "Code"), client_->get(error_, "Description"), client_->invoke(app5_, "ksReturnResult")};
  }
  uint64_t app5_ = 0, app7_ = 0, docs_ = 0, error_ = 0;
};

TEST_F(DocumentsTest, AddedDocumentBecomesActiveOnBothInterfaces) {
  struct Case {
    int type;
    bool is_3d;
  } cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {5, true}, {6, false}};
  // Follows the collection's expected size, so count - 1 is the index of the document just added.
  int count = 0;
  for (const auto& c : cases) {
    uint64_t doc = add(c.type);
    ASSERT_NE(doc, 0u) << c.type;
    ++count;
    EXPECT_EQ(client_->get(doc, "DocumentType"), Value(c.type));
    EXPECT_EQ(client_->get(doc, "Active"), Value(true));
    EXPECT_EQ(client_->get(doc, "Changed"), Value(false));
    EXPECT_EQ(client_->get(doc, "PathName"), Value(""));
    EXPECT_EQ(client_->get_object(app7_, "ActiveDocument"), doc);
    EXPECT_EQ(client_->get(docs_, "Count"), Value(count));
    EXPECT_EQ(client_->invoke_object(docs_, "Item", {count - 1}), doc);
    // Type 6 comes after two 3D documents that are still open and must give 0, so the call reports
    // the active document and not the latest 3D one.
    EXPECT_EQ(client_->invoke_object(app5_, "ActiveDocument3D") != 0, c.is_3d) << c.type;
  }
  uint64_t first = client_->invoke_object(docs_, "Item", {0});
  client_->put(first, "Active", true);
  EXPECT_EQ(client_->get_object(app7_, "ActiveDocument"), first);
  EXPECT_EQ(client_->get(first, "Name"), Value("Чертёж БЕЗ ИМЕНИ1"));
  EXPECT_EQ(client_->invoke_object(app5_, "ActiveDocument3D"), 0u);  // a drawing is active
  // Valid indexes run from 0 to count - 1; with six documents, 6 and -1 both give an empty value.
  for (int out_of_range : {count, -1}) EXPECT_TRUE(client_->invoke(docs_, "Item", {out_of_range}).is_empty());
}

TEST_F(DocumentsTest, AddOfAnUnknownTypeIsRefused) {
  // The refusal must leave its code on both interfaces and add nothing: the count stays 0 and no
  // document becomes active.
  EXPECT_TRUE(client_->invoke(docs_, "Add", {9, true}).is_empty());
  Errors e = read_errors();
  EXPECT_EQ(e.code, Value(1006));
  EXPECT_EQ(e.result, Value(1006));
  EXPECT_EQ(client_->get(docs_, "Count"), Value(0));
  EXPECT_TRUE(client_->get(app7_, "ActiveDocument").is_empty());
}

TEST_F(DocumentsTest, SavedPartReopensWithItsProperties) {
  uint64_t doc = add(4);
  uint64_t part = active_part5();
  ASSERT_NE(part, 0u);
  EXPECT_EQ(active_part5(), part);  // the same object each time
  client_->put(part, "name", "Корпус");
  client_->put(part, "marking", "АБВГ.301.001");
  EXPECT_EQ(client_->invoke(part, "SetMaterial", {"Сталь 45", 7.82}), Value(true));
  EXPECT_EQ(client_->invoke(part, "Update"), Value(true));
  EXPECT_EQ(client_->invoke(part, "RebuildModel"), Value(true));
  EXPECT_EQ(client_->get(doc, "Changed"), Value(true));

  std::string path = work_dir_ + "/корпус.m3d";
  EXPECT_EQ(client_->invoke(doc, "SaveAs", {path}), Value(true));
  // SaveAs gives the document its path and file name and clears Changed.
  EXPECT_EQ(client_->get(doc, "PathName"), Value(path));
  EXPECT_EQ(client_->get(doc, "Name"), Value("корпус.m3d"));
  EXPECT_EQ(client_->get(doc, "Changed"), Value(false));
  // Changed after SaveAs on purpose: finding 002 in the reopened file proves that the plain Save
  // wrote to it, since SaveAs had stored 001.
  client_->put(part, "marking", "АБВГ.301.002");
  EXPECT_EQ(client_->invoke(doc, "Save"), Value(true));  // in place, the new marking with it
  EXPECT_EQ(client_->invoke(doc, "Close", {0}), Value(true));
  EXPECT_EQ(client_->get(docs_, "Count"), Value(0));
  // Ids held from before the close stay recognisable but dead: the document and its part both
  // answer with the disconnected error.
  EXPECT_EQ(client_->request("get", doc, "Name").hr(), wire::RPC_E_DISCONNECTED_);
  EXPECT_EQ(client_->request("get", part, "name").hr(), wire::RPC_E_DISCONNECTED_);

  uint64_t opened = client_->invoke_object(docs_, "Open", {path, true, false});
  ASSERT_NE(opened, 0u);
  EXPECT_EQ(client_->get(opened, "DocumentType"), Value(4));
  EXPECT_EQ(client_->get(opened, "PathName"), Value(path));
  EXPECT_EQ(client_->get(opened, "Changed"), Value(false));
  EXPECT_EQ(client_->get_object(app7_, "ActiveDocument"), opened);
  // The part is looked up again because the earlier id went with the closed document.
  uint64_t reopened_part = active_part5();
  struct Property {
    const char* name;
    // Density was never put by itself; 7.82 arrived as the second argument of SetMaterial.
    Value value;
  } props[] = {{"name", "Корпус"}, {"marking", "АБВГ.301.002"}, {"material", "Сталь 45"}, {"density", 7.82}};
  for (const auto& p : props) EXPECT_EQ(client_->get(reopened_part, p.name), p.value) << p.name;
  // Opening the file again activates the document already open from it.
  add(4);
  EXPECT_EQ(client_->invoke_object(docs_, "Open", {path, true, false}), opened);
  // The reopened document and the one just added; a second copy from the same file would make it
  // 3.
  EXPECT_EQ(client_->get(docs_, "Count"), Value(2));
}

TEST_F(DocumentsTest, Api5SaveAsWritesTheDocumentToo) {
  add(5);
  uint64_t doc5 = client_->invoke_object(app5_, "ActiveDocument3D");
  std::string path = work_dir_ + "/сборка.a3d";
  EXPECT_EQ(client_->invoke(doc5, "SaveAs", {path}), Value(true));
  EXPECT_EQ(client_->invoke(doc5, "RebuildDocument"), Value(true));
  // The save went through the API5 object, yet the API7 document reports the path, so both stand
  // for one document.
  EXPECT_EQ(client_->get(client_->get_object(app7_, "ActiveDocument"), "PathName"), Value(path));
  EXPECT_EQ(client_->invoke(client_->get_object(app7_, "ActiveDocument"), "Close", {1}), Value(true));
  uint64_t opened = client_->invoke_object(docs_, "Open", {path, true, false});
  EXPECT_EQ(client_->get(opened, "DocumentType"), Value(5));
}

TEST_F(DocumentsTest, RefusedFileOperationsLeaveTheirErrorOnBothInterfaces) {
  std::string garbage = work_dir_ + "/garbage.m3d", foreign = work_dir_ + "/foreign.m3d";
  // Each temporary stream closes at the end of its statement, so the contents are on disk before
  // Open reads them.
  std::ofstream(garbage) << "not a document";
  // Well-formed JSON with another format name, which must get the same code as text that is not
  // JSON at all.
  std::ofstream(foreign) << R"({"format": "something-else", "version": 1, "document_type": 4})";
  struct Case {
    const char* what;
    std::string path;
    int code;
  } cases[] = {{"missing", work_dir_ + "/missing.m3d", 1001}, {"garbage", garbage, 1002}, {"foreign", foreign, 1002}};
  for (const auto& c : cases) {
    EXPECT_TRUE(client_->invoke(docs_, "Open", {c.path, true, false}).is_empty()) << c.what;
    Errors e = read_errors();
    EXPECT_EQ(e.code, Value(c.code)) << c.what;
    EXPECT_NE(e.description.as_text().find(c.path), std::string::npos) << c.what << ": " << e.description.as_text();
    EXPECT_EQ(e.result, Value(c.code)) << c.what;
    EXPECT_EQ(client_->invoke(app5_, "ksReturnResult"), Value(0)) << "reading the API5 code clears it";
    EXPECT_EQ(client_->get(error_, "Code"), Value(c.code)) << "reading the API7 error leaves it";
    // Garbage and foreign share code 1002, so a code left over from one would let the other pass
    // without setting anything.
    client_->invoke(error_, "Clear");
    EXPECT_EQ(client_->get(error_, "Code"), Value(0));
    EXPECT_EQ(client_->get(error_, "Description"), Value(""));
  }
  EXPECT_EQ(client_->get(docs_, "Count"), Value(0));

  uint64_t doc = add(4);
  struct Save {
    const char* what;
    // Empty arguments select Save and a path selects SaveAs. Save has to fail here because the
    // document has no path yet.
    ValueArray args;
    int code;
  } saves[] = {{"never saved", {}, 1004}, {"into a missing folder", {work_dir_ + "/no/such/folder/x.m3d"}, 1003}};
  for (const auto& s : saves) {
    EXPECT_EQ(client_->invoke(doc, s.args.empty() ? "Save" : "SaveAs", s.args), Value(false)) << s.what;
    Errors e = read_errors();
    EXPECT_EQ(e.code, Value(s.code)) << s.what;
    EXPECT_EQ(e.result, Value(s.code)) << s.what;
    client_->invoke(error_, "Clear");
  }
  // A failed SaveAs must not leave its path on the document.
  EXPECT_EQ(client_->get(doc, "PathName"), Value(""));
}

TEST_F(DocumentsTest, ReadOnlyDocumentIsNotSavedOverItsFile) {
  uint64_t doc = add(4);
  std::string path = work_dir_ + "/деталь.m3d";
  ASSERT_EQ(client_->invoke(doc, "SaveAs", {path}), Value(true));
  // Closed first because opening a path that is already open returns the existing document, which
  // was not opened read-only.
  client_->invoke(doc, "Close", {0});
  uint64_t opened = client_->invoke_object(docs_, "Open", {path, true, true});
  // Gives the document an unsaved change, which the refused Save and Close must both keep.
  client_->put(active_part5(), "name", "Другое имя");
  EXPECT_EQ(client_->invoke(opened, "Save"), Value(false));
  EXPECT_EQ(read_errors().code, Value(1005));
  // Closing with "save changes" cannot save either, so the document stays open with its change.
  EXPECT_EQ(client_->invoke(opened, "Close", {1}), Value(false));
  EXPECT_EQ(client_->get(opened, "Changed"), Value(true));
  // With 0 the change is dropped, so the close succeeds where 1 was refused.
  EXPECT_EQ(client_->invoke(opened, "Close", {0}), Value(true));
}

TEST_F(DocumentsTest, TopPartListsTheOriginAndKeepsIt) {
  uint64_t doc = add(4);
  // Read as a raw value first so that the interface name can be checked before the id is taken
  // from it.
  Value top_ref = client_->get(doc, "TopPart");
  ASSERT_TRUE(top_ref.is_object());
  EXPECT_EQ(top_ref.as_object().iface, "IPart7");
  uint64_t top = id_of(top_ref);
  EXPECT_EQ(client_->get(top, "Name"), Value("Деталь"));
  EXPECT_TRUE(client_->get(top, "ResultBodies").is_empty());
  Value subs = client_->invoke(top, "SubFeatures", {0, true, false});
  ASSERT_TRUE(subs.is_array());
  // A new part holds one feature, the origin, and no result bodies.
  ASSERT_EQ(subs.as_array().size(), 1u);
  uint64_t origin = id_of(subs.as_array()[0]);
  EXPECT_EQ(client_->get(origin, "Name"), Value("Начало координат"));
  EXPECT_TRUE(client_->invoke(origin, "SubFeatures", {0, true, false}).is_empty());
  EXPECT_EQ(client_->invoke(origin, "Delete"), Value(false));
  EXPECT_EQ(read_errors().code, Value(4));
  // The same id after the refused Delete shows that the origin was kept, not removed and made
  // again.
  EXPECT_EQ(id_of(client_->invoke(top, "SubFeatures", {0, true, false}).as_array()[0]), origin);
  // The top part's name is the API5 part's name.
  client_->put(top, "Name", "Вал");
  EXPECT_EQ(client_->get(active_part5(), "name"), Value("Вал"));
}

}  // namespace
}  // namespace hostsim_test
