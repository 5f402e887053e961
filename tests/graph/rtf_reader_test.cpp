#include "graph/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// What a simple editor of the rich-text control writes: code-page escapes in
// a Cyrillic font, sizes, bold and italic, a generator group.
constexpr const char* kEditorDocument = R"({\rtf1\ansi\ansicpg1251\deff0\nouicompat\deflang1049{\fonttbl{\f0\fnil\fcharset204 Calibri;}{\f1\fswiss\fcharset0 Arial;}}
{\colortbl ;\red255\green0\blue0;}
{\*\generator Riched20 10.0.19041}\viewkind4\uc1 
\pard\sa200\sl276\slmult1\qc\b\f0\fs32\lang1049\'d1\'ea\'e2\'e0\'e6\'e8\'ed\'e0 \'b9 17\b0\fs22\par
\pard\sa200\sl276\slmult1 \'cc\'e5\'f1\'f2\'ee\'f0\'ee\'e6\'e4\'e5\'ed\'e8\'e5: \i\'c2\'ee\'f1\'f2\'ee\'f7\'ed\'ee\'e5\i0\par
\f1\fs20 Field: \ul ABC\ulnone  end\par
}
)";

// A large word processor: a long header of tables and styles, Unicode
// characters with code-page fallbacks, a table of two rows, a field.
constexpr const char* kWordDocument = R"({\rtf1\adeflang1025\ansi\ansicpg1251\uc1\adeff31507\deff0\stshfdbch31505\stshfloch31506\stshfhich31506\stshfbi31507\deflang1049\deflangfe1049\themelang1049\themelangfe0\themelangcs0{\fonttbl{\f0\fbidi \froman\fcharset204\fprq2{\*\panose 02020603050405020304}Times New Roman;}
{\f34\fbidi \froman\fcharset1\fprq2{\*\panose 02040503050406030204}Cambria Math;}}
{\colortbl;\red0\green0\blue0;\red0\green0\blue255;}{\*\defchp \fs22\loch\af31506\hich\af31506\dbch\af31505 }
{\stylesheet{\ql \li0\ri0\sa160\sl259\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \fs22\lang1049\langfe1033\loch\f31506\hich\af31506\dbch\af31505\cgrid\langnp1049\langfenp1033 \snext0 \sqformat \spriority0 Normal;}}
{\*\rsidtbl \rsid1191045\rsid6763422}{\mmathPr\mmathFont34\mbrkBin0}{\info{\author User}{\operator User}{\creatim\yr2023\mo5\dy12\hr10\min3}{\version2}}{\*\xmlnstbl {\xmlns1 http://schemas.microsoft.com/office/word/2003/wordml}}
\paperw11906\paperh16838\margl1701\margr850\margt1134\margb1134\gutter0\ltrsect
\pard\plain \ltrpar\ql \li0\ri0\sa160\sl259\slmult1\widctlpar\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \fs22\lang1049\langfe1033\loch\af31506\hich\af31506\dbch\af31505\cgrid\langnp1049\langfenp1033 {\rtlch\fcs1 \af31507 \ltrch\fcs0 \b\fs28\insrsid6763422 \loch\af31506\hich\af31506\dbch\af31505 \'c7\'e0\'ea\'e0\'e7\'f7\'e8\'ea \u8212\'97 \u1054\'ce\u1054\'ce\u1054\'ce}{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid6763422 \par }
\trowd \irow0\irowband0\ltrrow\ts11\trgaph108\trleft-108\trbrdrt\brdrs\brdrw10 \cellx4672\cellx9345\pard\plain \ltrpar\ql \li0\ri0\widctlpar\intbl\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0 {\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid6763422 \'c3\'eb\'f3\'e1\'e8\'ed\'e0}{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid6763422 \cell 2500 \'EC\cell }\pard\plain \ltrpar\ql \li0\ri0\sa160\sl259\slmult1\widctlpar\intbl\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0 {\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid6763422 \trowd \irow0\irowband0\ltrrow\ts11\trgaph108\trleft-108\cellx4672\cellx9345\row }
\trowd \irow1\irowband1\lastrow \ltrrow\ts11\trgaph108\trleft-108\cellx4672\cellx9345\pard\plain \ltrpar\ql \li0\ri0\widctlpar\intbl {\'c7\'e0\'e1\'ee\'e9\cell 36\'b0C\cell }\pard \ltrpar\intbl {\trowd \irow1\irowband1\lastrow \ltrrow\cellx4672\cellx9345\row }
\pard \ltrpar\ql {\field{\*\fldinst {\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid1191045  PAGE   \\* MERGEFORMAT }}{\fldrslt {\rtlch\fcs1 \af31507 \ltrch\fcs0 \lang1024\langfe1024\noproof\insrsid1191045 1}}}\par
{\*\themedata 504b030414000600080000002100e9de0fbfff0000001c020000130000005b436f6e74656e745f54797065735d2e786d6cac91cb4ec3301045f748fc83e52d4a}
{\*\datastore 010500000200000018000000}}
)";

// An office suite that writes every Cyrillic character as \uN with a
// fallback in the font's own code page, under a Latin document code page.
constexpr const char* kSuiteDocument = R"({\rtf1\ansi\deff3\adeflang1025
{\fonttbl{\f0\froman\fprq2\fcharset0 Times New Roman;}{\f3\froman\fprq2\fcharset204 Liberation Serif{\*\falt Times New Roman};}}
{\colortbl;\red0\green0\blue0;\red128\green128\blue128;}
{\stylesheet{\s0\snext0\hich\af3\dbch\af4\afs24\alang1081\loch\f3\fs24\lang1049 Normal;}
}{\*\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2}{\info{\creatim\yr2024\mo3\dy1\hr9\min0}}{\*\pgdsctbl
{\pgdsc0\pgdscuse451\pgwsxn11906\pghsxn16838\marglsxn1134\margrsxn1134\margtsxn1134\margbsxn1134\pgdscnxt0 Default Page Style;}}
\formshade\paperh16838\paperw11906\margl1134\margr1134\margt1134\margb1134\sectd\sbknone\sftnnar\saftnnrlc\sectunlocked1\pgwsxn11906\pghsxn16838\marglsxn1134\margrsxn1134\margtsxn1134\margbsxn1134\ftnbj\ftnstart1\ftnrstcont\ftnnar\aenddoc\aftnrstcont\aftnstart1\aftnnrlc
{\*\ftnsep\chftnsep}\pgndec\pard\plain \s0\rtlch\af4\afs24\alang1081 \ltrch\lang1049\langfe2052\hich\af3\loch\ql\widctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1049\dbch\af5\langfe2052{\uc1 \u1054\'ce\u1087\'ef\u1077\'e5\u1088\'f0\u1072\'e0\u1090\'f2\u1086\'ee\u1088\'f0: }{\i\uc1 \u1048\'c8\u1074\'e2\u1072\'e0\u1085\'ed\u1086\'ee\u1074\'e2}
\par \pard\plain \s0\rtlch\af4\afs24\alang1081 \ltrch\lang1049\langfe2052\hich\af3\loch\qr\widctlpar\hyphpar0\ltrpar\cf0\f3\fs24\lang1049\dbch\af5\langfe2052{\b\fs20\uc2 \u1044\'c4?\u1072\'e0?}
\par }
)";

TEST(RtfReader, EditorDocumentGivesTextSizesAndStyles) {
  const RtfDocument d = ReadRtf(kEditorDocument);
  ASSERT_TRUE(d.valid);
  ASSERT_EQ(d.paragraphs.size(), 3u);
  EXPECT_EQ(d.PlainText(), "Скважина № 17\nМесторождение: Восточное\nField: ABC end");

  const RtfParagraph& title = d.paragraphs[0];
  EXPECT_EQ(title.align, RtfAlign::Center);
  ASSERT_EQ(title.runs.size(), 1u);
  EXPECT_TRUE(title.runs[0].bold);
  EXPECT_EQ(title.runs[0].halfPoints, 32);

  const RtfParagraph& field = d.paragraphs[1];
  EXPECT_EQ(field.align, RtfAlign::Left);  // \pard resets the centring
  ASSERT_EQ(field.runs.size(), 2u);
  EXPECT_EQ(field.runs[0], (RtfRun{"Месторождение: ", false, false, false, 22}));
  EXPECT_EQ(field.runs[1], (RtfRun{"Восточное", false, true, false, 22}));

  // A Latin font: its bytes, were there any, would be 1252; underline on and off.
  const RtfParagraph& latin = d.paragraphs[2];
  ASSERT_EQ(latin.runs.size(), 3u);
  EXPECT_TRUE(latin.runs[1].underline);
  EXPECT_EQ(latin.runs[1].text, "ABC");
  EXPECT_FALSE(latin.runs[2].underline);
  EXPECT_EQ(latin.runs[2].halfPoints, 20);
}

TEST(RtfReader, WordProcessorDocumentSkipsItsTablesAndKeepsItsTable) {
  const RtfDocument d = ReadRtf(kWordDocument);
  ASSERT_TRUE(d.valid);
  // No author, style names, theme data or field instruction leaks into the text.
  const std::string text = d.PlainText();
  EXPECT_EQ(text.find("User"), std::string::npos) << text;
  EXPECT_EQ(text.find("Normal"), std::string::npos) << text;
  EXPECT_EQ(text.find("PAGE"), std::string::npos) << text;
  EXPECT_EQ(text.find("504b"), std::string::npos) << text;

  ASSERT_EQ(d.paragraphs.size(), 4u) << text;
  // \uN with \uc1 skips exactly its one fallback byte.
  EXPECT_EQ(d.paragraphs[0].Text(), "Заказчик — ООО");
  EXPECT_TRUE(d.paragraphs[0].runs[0].bold);
  EXPECT_EQ(d.paragraphs[0].runs[0].halfPoints, 28);
  // Table rows become tab-separated lines without a trailing tab.
  EXPECT_EQ(d.paragraphs[1].Text(), "Глубина\t2500 м");
  EXPECT_TRUE(d.paragraphs[1].tableRow);
  EXPECT_EQ(d.paragraphs[2].Text(), "Забой\t36°C");
  // A field shows its result.
  EXPECT_EQ(d.paragraphs[3].Text(), "1");
  EXPECT_FALSE(d.paragraphs[3].tableRow);
}

TEST(RtfReader, UnicodeWithFallbacksUnderALatinCodePage) {
  const RtfDocument d = ReadRtf(kSuiteDocument);
  ASSERT_TRUE(d.valid);
  ASSERT_EQ(d.paragraphs.size(), 2u) << d.PlainText();
  EXPECT_EQ(d.paragraphs[0].Text(), "Оператор: Иванов");
  ASSERT_EQ(d.paragraphs[0].runs.size(), 2u);
  EXPECT_TRUE(d.paragraphs[0].runs[1].italic);
  // \uc2: two fallback characters per \uN.
  EXPECT_EQ(d.paragraphs[1].Text(), "Да");
  EXPECT_EQ(d.paragraphs[1].align, RtfAlign::Right);
  EXPECT_TRUE(d.paragraphs[1].runs[0].bold);
  EXPECT_EQ(d.paragraphs[1].runs[0].halfPoints, 20);
}

TEST(RtfReader, EscapesSymbolsAndSpecialCharacters) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      {R"({\rtf1 a\\b\{c\}d})", "a\\b{c}d"},
      {R"({\rtf1 x\tab y\line z})", "x\ty\nz"},
      {R"({\rtf1 1\~2\-3\_4})", "1\u00A02" "3\u20114"},
      {R"({\rtf1 \ldblquote q\rdblquote\emdash\bullet})", "\u201Cq\u201D\u2014\u2022"},
      {R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80})", "café €"},
      {R"({\rtf1 \'c0\'E0})", "Аа"},                     // 1251 unless told otherwise, either hex case
      {R"({\rtf1 \u-10179?\u-8704?!})", "\U0001F600!"},   // a surrogate pair
      {R"({\rtf1\uc0 \u1071 Z})", "ЯZ"},                  // no fallback to skip
      {R"({\rtf1 a\bin3 {}}b})", "ab"},                   // binary data is not parsed
      {R"({\rtf1 {\*\unknowndest hidden}shown})", "shown"},
      {R"({\rtf1 {\pict\pngblip 89504e47}ok})", "ok"},
      {"{\\rtf1 one\\\r\ntwo}", "one\ntwo"},               // an escaped line end is a paragraph
      {"{\\rtf1 x\r\ny}", "xy"},                           // raw line ends are not text
  };
  for (const Case& c : cases) {
    const RtfDocument d = ReadRtf(c.rtf);
    EXPECT_TRUE(d.valid) << c.rtf;
    EXPECT_EQ(d.PlainText(), c.text) << c.rtf;
  }
}

TEST(RtfReader, DamagedAndForeignInput) {
  // Not rich text at all: nothing, and said so.
  for (const char* s : {"", "plain text", "PK\x03\x04 zip", "{\\rt", "{\\rtx1 no}"}) {
    const RtfDocument d = ReadRtf(s);
    EXPECT_FALSE(d.valid) << s;
    EXPECT_TRUE(d.paragraphs.empty()) << s;
  }
  // Cut off in the middle: what came before the cut.
  const std::string full = kEditorDocument;
  const RtfDocument cut = ReadRtf(std::string_view(full).substr(0, full.find("17\\b0") + 2));
  ASSERT_TRUE(cut.valid);
  ASSERT_GE(cut.paragraphs.size(), 1u);
  EXPECT_EQ(cut.paragraphs[0].Text(), "Скважина № 17");
  // Unbalanced braces, a dangling escape, huge numbers, text after the end.
  struct Case {
    std::string rtf;
    std::string text;
  } cases[] = {
      {R"({\rtf1 a}}}} b})", "a"},
      {R"({\rtf1 a\')", "a"},
      {R"({\rtf1 a\'4)", "a"},
      {R"({\rtf1 \fs99999999999999999 big\u99999999999 x})", "big\uFFFD"},  // the x is the fallback
      {std::string("{\\rtf1 ") + std::string(5000, '{') + "deep", "deep"},
      {std::string("{\\rtf1 a\0b}", 10), "ab"},
  };
  for (const Case& c : cases) {
    const RtfDocument d = ReadRtf(c.rtf);
    EXPECT_TRUE(d.valid) << c.rtf.substr(0, 40);
    EXPECT_EQ(d.PlainText(), c.text) << c.rtf.substr(0, 40);
  }
}

}  // namespace
}  // namespace qv
