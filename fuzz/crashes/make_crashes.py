# Makes the hostile inputs of this folder (run with the folder as the
# working directory). Each was once opened silently or at great cost; the
# seed test (tests/app/test_formats_fuzzseeds.cpp) holds what each must give
# now.
import struct
import zipfile

def write(name, text):
    with open(name, "wb") as f:
        f.write(text.encode("latin-1"))

# A comment that is never closed would swallow the matrix and the trees.
write("nexus_unclosed_comment.nex",
      "#NEXUS\nbegin data;\n  dimensions ntax=2 nchar=2;\n  [a remark that is never closed\n"
      "  matrix\n  A 01\n  B 10\n  ;\nend;\nbegin trees;\n  tree t = (1,2);\nend;\n")
# A stray "]" in the matrix would become a state and shift the rows after it.
write("nexus_stray_bracket.nex",
      "#NEXUS\nbegin data;\n  dimensions ntax=3 nchar=2;\n  matrix\n  A 0]1\n  B 10\n  C 11\n  ;\nend;\n")
# "#NEXUS" and a million "[" opened as an empty document.
write("nexus_million_brackets.nex", "#NEXUS\n" + "[" * 1000000)
# A native file cut inside its third data row.
write("native_cut.dat",
      ":\t\t\t-\t-\t-\t\r\n\t\t\tA\tB\tC\t\r\nBlack\tDot\tr1\t1\t2\t3\t\r\n"
      "Black\tDot\tr2\t4\t5\t6\t\r\nBlack\tDot\tr3\t7\t8")

PARTS = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
    "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
}

def workbook(name, sheet_xml):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for part, text in PARTS.items():
            z.writestr(part, text)
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)

HEAD = '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
TAIL = '</sheetData></worksheet>'
# Two cells far apart became a sheet of 28 million cells.
workbook("workbook_sparse.xlsx",
         HEAD + '<row r="1"><c r="A1"><v>1</v></c></row><row r="40000"><c r="AAA40000"><v>2</v></c></row>' + TAIL)
# A sheet part of 250 MB (mostly blanks between its elements) packed into
# some 250 KB was unpacked whole and cost 1.3 GB.
workbook("workbook_bomb.xlsx",
         HEAD + '<row r="1"><c r="A1"><v>1.5</v></c>' + " " * 250_000_000 + '<c r="B1" t="inlineStr"><is><t>end</t></is></c></row>' + TAIL)

# A header that promises four matrix rows over a file holding two.
write("ntsys_short.nts", "1 4 2 0\n1 2\n3 4\n")
# 45 bytes of garbage whose first line reads as a header of 305,074 rows.
write("ntsys_garbage.nts", "1 305074 0 0\n" + "@#%&*!~" * 4 + "xyz\n")
# 25 bytes that promise 3,014 characters of 1,040 taxa.
write("tnt_short.tnt", "xread\n'x' 3014 1040\n;\n\n")
# A specimen promising three landmarks that has two: the ID line would be
# read as its third.
write("tps_short.tps", "LM=3\n1 2\n3 4\nID=a\n")
# A count of a thousand million landmarks in a file of a few bytes.
write("tps_huge.tps", "LM=1000000000\n1 2\nID=a\n")
# A negative count.
write("tps_negative.tps", "LM=-5\nID=a\n")
# A PHYLIP file cut inside its second taxon line.
write("phylip_cut.phy", "3 5\nalpha     01010\nbeta      0")
# Levels 1 to 100,000,000 in a file of a few dozen bytes.
write("datum_huge.dtm", "DATUM\nSECTION S1 levels 1 to 100000000\nT1 1 2\n")
# A native file saved as UTF-16 with its byte-order mark: it must open.
with open("native_utf16.dat", "wb") as f:
    f.write("\ufeff:\t\t\t-\t\r\n\t\t\tZo\u00eb\t\r\nBlack\tDot\tr1\t1,5\t\r\n".encode("utf-16-le"))
# A zip of empty entries that holds no workbook.
with zipfile.ZipFile("zip_no_workbook.zip", "w") as z:
    for k in range(200):
        z.writestr("empty%03d.txt" % k, "")
# A cell reference beyond 32-bit row numbers.
workbook("workbook_ref_overflow.xlsx",
         HEAD + '<row r="1"><c r="A1"><v>1</v></c><c r="A4294967297"><v>2</v></c></row>' + TAIL)
# A shared-string index beyond the table (which holds one string).
PARTS["xl/sharedStrings.xml"] = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/'
                                 'spreadsheetml/2006/main" count="1" uniqueCount="1"><si><t>only</t></si></sst>')
workbook("workbook_bad_string.xlsx",
         HEAD + '<row r="3"><c r="A3" t="s"><v>0</v></c><c r="B3" t="s"><v>57</v></c></row>' + TAIL)
del PARTS["xl/sharedStrings.xml"]
# A binary workbook cut in half (the fixture of tests/data, made by xlwt).
with open("../../tests/data/xlwt_types.xls", "rb") as f:
    whole = f.read()
with open("xls_truncated.xls", "wb") as f:
    f.write(whole[: len(whole) // 2])

# Binary workbooks on which FreeXL reads beyond its buffers (the fuzzer
# found the first three: the workbook reading child faulted and the
# program only said that the workbook is damaged). Each is the fixture with
# only the fields at fault changed; now they are refused before FreeXL
# sees them. The
# fixture's workbook stream fills sectors 0 to 7, from byte 512 on; its
# directory is sector 9.
STREAM, DIRECTORY = 512, 512 + 9 * 512

def xls_record(kind, nth=0):
    """The file offset of the nth record of that kind in the workbook stream."""
    at = STREAM
    while True:
        t, n = struct.unpack_from("<HH", whole, at)
        if t == kind:
            if nth == 0:
                return at
            nth -= 1
        at += 4 + n

def xls_patched(name, *patches):
    b = bytearray(whole)
    for at, data in patches:
        b[at:at + len(data)] = data
    with open(name, "wb") as f:
        f.write(bytes(b))

# The root entry's name said to be 4,948 bytes long in a field of 64: FreeXL
# converted that many bytes of its copy of the directory sector.
xls_patched("xls_entry_name_overread.xls", (DIRECTORY + 0x40, struct.pack("<H", 4948)))
# The number format "General" said to hold 65,535 two-byte characters:
# FreeXL copied 131,070 bytes from a record of 12.
xls_patched("xls_format_overread.xls", (xls_record(0x041E) + 4 + 2, b"\xff\xff\x01"))
# A dimension record of no bytes in the first sheet: FreeXL took the size
# from the bytes the previous record left in its buffer, 33 million rows by
# 17 columns, failed to lay them out and then freed the sheet's 35 cells as
# if it had that many.
xls_patched("xls_short_dimension.xls", (xls_record(0x00FD, 5), struct.pack("<HH", 0x0200, 0)))
# A mini allocation table declared, so that FreeXL took the 4,096-byte
# workbook stream for a small one and read it from the mini stream, which
# the root entry makes 512 bytes long (the stream's last sector, where a
# record of 2,048 bytes begins).
xls_patched("xls_ministream_overread.xls",
            (0x3C, struct.pack("<II", 1, 1)),
            (DIRECTORY + 0x74, struct.pack("<II", 7, 512)),
            (STREAM + 7 * 512, struct.pack("<HH", 0x0809, 2048)))

# Headers that declare other counts than their files hold. Where more
# follows than declared, nothing may be dropped without a word; where less,
# nothing may be taken from the lines after; a count below zero or beyond
# what the file can hold is refused before anything is made for it.
# tests/app/test_files_declared.cpp holds what each must give.
write("phylip_more_taxa.phy", "2 5\nAlpha     ACGTA\nBeta      ACGTT\nGamma     ACGGA\n")
write("phylip_fewer_taxa.phy", "3 5\nAlpha     ACGTA\nBeta      ACGTT\n")
write("phylip_long_taxon.phy", "2 5\nAlpha     ACGTAC\nBeta      ACGTT\n")
write("phylip_negative.phy", "-2 5\nAlpha     ACGTA\n")
write("phylip_huge.phy", "2000000000 5\nAlpha     ACGTA\n")
write("ntsys_more_rows.nts", "1 2 2 0\n1 2\n3 4\n5 6\n")
write("ntsys_long_row.nts", "1 2 2 0\n1 2 9\n3 4\n")
write("ntsys_more_labels.nts", "1 2L 2 0\na b c\n1 2\n3 4\n")
write("ntsys_negative.nts", "1 -2 2 0\n1 2\n")
write("tnt_more_taxa.tnt", "xread\nt\n5 2\nA 01010\nB 11111\nC 00000\n;\n")
write("tnt_fewer_taxa.tnt", "xread\nt\n5 3\nA 01010\nB 11111\n;\n")
write("tnt_long_states.tnt", "xread\nt\n2 1\nA 0101\n;\n")
write("tnt_negative.tnt", "xread\nt\n5 -2\nA 01010\n;\n")
write("tps_more_points.tps", "LM=2\n1 2\n3 4\n5 6\nID=a\n")
write("tps_more_curve_points.tps", "LM=0\nCURVES=1\nPOINTS=1\n1 2\n3 4\nID=a\n")
NEXUS_DATA = "#NEXUS\nbegin data;\n  dimensions ntax=%s nchar=%s;\n  matrix\n%s  ;\nend;\n"
write("nexus_more_taxa.nex", NEXUS_DATA % (2, 2, "  A 01\n  B 10\n  C 11\n"))
write("nexus_fewer_taxa.nex", NEXUS_DATA % (3, 2, "  A 01\n  B 10\n"))
write("nexus_long_rows.nex", NEXUS_DATA % (3, 2, "  A 0101\n  B 1010\n  C 1100\n"))
write("nexus_short_row.nex", NEXUS_DATA % (2, 4, "  A 0101\n  B 10\n"))
write("nexus_negative.nex", NEXUS_DATA % (-3, 2, "  A 01\n"))
write("nexus_huge_taxa.nex", "#NEXUS\nbegin taxa;\n  dimensions ntax=2147483647;\n  taxlabels A B;\nend;\n")
write("nexus_more_labels.nex", "#NEXUS\nbegin taxa;\n  dimensions ntax=2;\n  taxlabels A B C;\nend;\n")
NEXUS_INTERLEAVED = "#NEXUS\nbegin data;\n  dimensions ntax=2 nchar=4;\n  format interleave;\n  matrix\n%s  ;\nend;\n"
write("nexus_interleaved_more.nex", NEXUS_INTERLEAVED % "  A 01\n  B 10\n\n  A 111\n  B 000\n")
write("nexus_interleaved_uneven.nex", NEXUS_INTERLEAVED % "  A 011\n  B 10\n\n  A 1\n  B 00\n")
ARLEQUIN = "[Profile]\nLocusSeparator=NONE\n[Data]\n[[Samples]]\n"
write("arlequin_more.arp", ARLEQUIN + "SampleName=\"a\"\nSampleSize=1\nSampleData= {\nh1 1 ACGT\nh2 1 ACGA\nh3 1 ACGC\n}\n")
write("arlequin_fewer.arp", ARLEQUIN + "SampleName=\"a\"\nSampleSize=3\nSampleData= {\nh1 1 ACGT\n}\n"
      "SampleName=\"b\"\nSampleSize=1\nSampleData= {\nh2 1 ACGA\n}\n")
write("arlequin_huge.arp", ARLEQUIN + "SampleName=\"a\"\nSampleSize=2000000000\nSampleData= {\nh1 1 ACGT\n}\n"
      "SampleName=\"b\"\nSampleSize=1\nSampleData= {\nh2 1 ACGA\n}\n")
write("arlequin_negative.arp", ARLEQUIN + "SampleName=\"a\"\nSampleSize=-1\nSampleData= {\nh1 1 ACGT\n}\n")
# The profile promises three samples, and the file holds two whole ones.
write("arlequin_nbsamples.arp", "[Profile]\nNbSamples=3\nLocusSeparator=NONE\n[Data]\n[[Samples]]\n"
      "SampleName=\"a\"\nSampleSize=1\nSampleData= {\nh1 1 ACGT\n}\n"
      "SampleName=\"b\"\nSampleSize=1\nSampleData= {\nh2 1 ACGA\n}\n")
write("arlequin_geno_long.arp", "[Profile]\nGenotypicData=1\n[Data]\n[[Samples]]\nSampleSize=1\nSampleData= {\n"
      "id1 1 a c g\n      t c g a\n}\n")
# A FASTA file cut off right after its last name.
write("fasta_cut.fas", ">one\nACGT\n>two\n")
# Found by fuzzing the TNT reader: 57 bytes whose header promises 60,496
# characters of no taxon replaced the document with an empty sheet of that
# width (kept as found).
import base64
with open("tnt_empty_wide.tnt", "wb") as f:
    f.write(base64.b64decode("eHJlYWQKJ3gnIDYwNDk2IDAKNDEAAP7/gAAAAAAAAAAAAAAAAAAAAAAAAAD///////8AAjAKMDQK"))

# Items that readers dropped or changed without a word: each now opens
# with a notice naming its line, or is refused naming it.
# tests/app/test_files_declared.cpp holds what each must give.
RASC_DIC = "Alpha\nBeta\nGamma\nDelta\nEpsilon\nLAST\n"
def rasc(name, data, depths, dictionary=RASC_DIC):
    write(name + ".dat", data)
    write(name + ".dic", dictionary)
    write(name + ".dep", "DECIMAL DEPTH FILE\n" + depths + "LAST\n")
def depth_block(well, values):
    return well + "\nM000.000000.0\nAUTHOR none\n" + "".join("%07.2f," % v for v in values) + "\n"
# Three levels and two depths: the third level's event read 0, "no event".
rasc("rasc_fewer_depths", "W1\n   1   2   3-999\nW2\n   4  -5-999\nLAST\n",
     depth_block("W1", [10, 20]) + depth_block("W2", [5]))
# Five depths for three levels: the last two were ignored.
rasc("rasc_more_depths", "W1\n   1   2   3-999\nLAST\n", depth_block("W1", [10, 20, 30, 40, 50]))
# A well missing from the depth file: all its events read 0.
rasc("rasc_well_without_depths", "W1\n   1   2-999\nW2\n   3-999\nLAST\n", depth_block("W1", [10, 20]))
# Event 7 of a dictionary of 5: dropped.
rasc("rasc_event_beyond", "W1\n   1   7   2-999\nLAST\n", depth_block("W1", [10, 20, 30]))
# A list that begins with a shared (negative) event: it had no level.
rasc("rasc_shared_first", "W1\n  -2   1-999\nLAST\n", depth_block("W1", [10]))
# A taxon ranging beyond its section was cut to it, one wholly outside
# became a column of zeros, a section written downward vanished.
write("datum_beyond.dtm", "DATUM\nSECTION S1 from 1 to 3\nGlob 2 9\nAcar 1 1\n")
write("datum_outside.dtm", "DATUM\nSECTION S1 from 1 to 3\nGlob 5 7\nAcar 1 2\n")
write("datum_downward.dtm", "DATUM\nSECTION S1 from 5 to 1\nGlob 2 3\nSECTION S2 from 1 to 2\nAcar 1 2\n")
# A point after the specimen's ID line belongs to the specimen; one beyond
# its count was dropped.
write("tps_point_after_id.tps", "LM=2\n1 2\nID=a\n3 4\nLM=2\nID=b\n5 6\n7 8\n")
write("tps_surplus_after_id.tps", "LM=1\n1 2\nID=a\n3 4\n")
# A table written by a statistics program whose first header is "id".
write("table_id_header.txt", "id\tx\ty\nA\t1\t2\nB\t3\t4\n")
# TRANSLATE naming a third taxon beside a matrix of two.
write("nexus_translate_more.nex", NEXUS_DATA % (2, 2, "  A 01\n  B 10\n") +
      "begin trees;\n  translate\n    1 A,\n    2 B,\n    3 C\n  ;\n  tree t = (1,2);\nend;\n")
# A landmark polygon naming landmark 999 of a sheet of two.
write("native_polygon_beyond.dat", ":\t\t\t-\t-\t-\t-\t\r\n\t\t\tX1\tY1\tX2\tY2\t\r\n"
      "Black\tDot\tr1\t1\t2\t3\t4\t\r\nBlack\tDot\tr2\t5\t6\t7\t8\t\r\n<polygon 1 2 >\r\n<polygon 1 999 >\r\n")
# FASTA headers without a name.
write("fasta_nameless.fas", ">one\nACGT\n>\nACGA\n>  \nAC\n")
# Arlequin: SampleSize is the sum of the counts; one that matches neither
# the lines nor the counts, a line seen no time, a count that is no number,
# and a count too large for any sheet.
ARLEQUIN_HAPLO = "[Profile]\nNbSamples=1\nLocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"a\"\n"
write("arlequin_size_neither.arp", ARLEQUIN_HAPLO + "SampleSize=9\nSampleData= {\nh1 3 ACGT\nh2 4 ACGA\n}\n")
write("arlequin_unseen.arp", ARLEQUIN_HAPLO + "SampleSize=2\nSampleData= {\nh1 2 ACGT\nh2 0 ACGA\n}\n")
write("arlequin_bad_count.arp", ARLEQUIN_HAPLO + "SampleSize=2\nSampleData= {\nh1 x ACGT\n}\n")
write("arlequin_huge_count.arp", ARLEQUIN_HAPLO + "SampleSize=2000000000\nSampleData= {\nh1 2000000000 ACGT\n}\n")
# A TNT polymorphism was counted as three characters.
write("tnt_polymorphism.tnt", "xread\n'x'\n5 2\nAlpha 0[01]10\nBeta 01010\n;\n")
# A shared-string table that FreeXL gives up on: its first string said to
# be empty, and a table announcing two thousand million strings. Both were
# refused as a workbook without worksheets.
SST = xls_record(0x00FC)
xls_patched("xls_sst_empty_string.xls", (SST + 4 + 8, struct.pack("<H", 0)))
xls_patched("xls_sst_huge_count.xls", (SST + 4 + 4, struct.pack("<I", 2000000000)))
# SampleSize giving the number of lines, not the sum of the counts: read
# alike, without a word.
write("arlequin_size_lines.arp", ARLEQUIN_HAPLO + "SampleSize=2\nSampleData= {\nh1 3 ACGT\nh2 4 ACGA\n}\n")
# A symmetric NTSYS matrix of two rows whose header gives it 46,609
# columns: the sheet grew a column at a time for seconds and the document
# became an empty sheet of that width without a word.
write("ntsys_wide_symmetric.nts", "\" two rows\n2 2L 46609 0\na b\n1\n2 3\n")
# A PHYLIP data set of no taxa and 46,609 characters, the same in 60 bytes.
write("phylip_no_taxa_wide.phy", "0 46609   a data set of no taxa and very many characters\n")
# Dimensions of 180,000 states in a file of some 700 bytes; at a megabyte
# and 10^10 states the matrix took 75 s and 830 MB to be refused.
write("nexus_dimensions_beyond.nex", "#NEXUS\n[" + "padding " * 80 + "]\nbegin data;\n"
      "  dimensions ntax=300 nchar=600;\n  format datatype=standard;\n  matrix\n  a 01\n  ;\nend;\n")

# Items read without a word, or refused in words that did not say what was
# wrong. tests/app/test_files_declared.cpp and test_formats_fuzzseeds.cpp
# hold what each must give.
# A minus sign before a level: "-" separates tokens, so -2 read as level 2.
write("datum_negative_start.dtm", "DATUM\nSECTION S1 from 1 to 3\nGlob -2 3\nAcar 1 2\n")
NEXUS_ABC = NEXUS_DATA % (3, 2, "  A 01\n  B 10\n  C 11\n")
# One number for two taxa: the first was dropped.
write("nexus_translate_twice.nex", NEXUS_ABC +
      "begin trees;\n  translate\n    1 A,\n    1 B,\n    3 C\n  ;\n  tree t = ((1,3),1);\nend;\n")
# A tree naming a number the list does not map: it became taxon 5.
write("nexus_translate_unlisted.nex", NEXUS_ABC +
      "begin trees;\n  translate\n    1 A,\n    2 B,\n    3 C\n  ;\n  tree t = ((1,2),5);\nend;\n")
# A number mapped to a taxon the matrix lacks: row C was renamed X, and its
# data went with the new name.
write("nexus_translate_lacking.nex", NEXUS_ABC +
      "begin trees;\n  translate\n    1 A,\n    2 B,\n    3 X\n  ;\n  tree t = ((1,2),3);\nend;\n")
# The list in another order than the matrix: the rows' names were exchanged.
write("nexus_translate_order.nex", NEXUS_ABC +
      "begin trees;\n  translate\n    1 C,\n    2 A,\n    3 B\n  ;\n  tree t = ((2,3),1);\nend;\n")
# The list without its ";": the tree command was read as a taxon number.
write("nexus_translate_unclosed.nex", NEXUS_ABC +
      "begin trees;\n  translate\n    1 A,\n    2 B,\n    3 C\n  tree t = ((1,2),3);\nend;\n")
# A specimen with two ID lines: the second replaced the first.
write("tps_two_ids.tps", "LM=2\n1 2\n3 4\nID=a\nID=b\nLM=2\n5 6\n7 8\nID=c\n")
# A NUL byte in a sequence, and a name line run into the sequence before it.
write("fasta_nul.fas", ">one\nAC\0GT\n>two\nACGA\n")
write("fasta_gt_inside.fas", ">one\nACGT>two\nACGA\n")
# A depth file naming a well the data file lacks.
rasc("rasc_unknown_well", "W1\n   1   2-999\nLAST\n", depth_block("W1", [10, 20]) + depth_block("C", [5]))
# Shared strings that FreeXL gives up on when it converts them (half of a
# two-part character, a lone UTF-16 surrogate), once told as a workbook
# without worksheets: in the eighth string, "Zoë €" in two-byte characters,
# its second character made the second half of a pair with no first; and
# the same string split after that character between the table and a
# continuation record, the part in the table ending on the first half of a
# pair whose second half the continuation does not begin with.
EIGHTH = SST + 4 + whole[SST + 4:].index(b"\x05\x00\x01Z\x00o\x00")
xls_patched("xls_sst_half_character.xls", (EIGHTH + 5, struct.pack("<H", 0xDC00)))

def xls_split_eighth(name, second, third):
    """The eighth string split after its second character (set to second),
    the continuation beginning with third; the records after it move on by
    the five bytes of the continuation's head and option byte, taken from
    the stream's padding, and the sheets' offsets with them."""
    b = bytearray(whole)
    struct.pack_into("<HH", b, EIGHTH + 5, second, third)
    cut = EIGHTH + 7
    sst_length = struct.unpack_from("<H", b, SST + 2)[0]
    rest = SST + 4 + sst_length - cut
    struct.pack_into("<H", b, SST + 2, cut - SST - 4)
    b[cut:cut] = struct.pack("<HHB", 0x003C, rest + 1, 0x01)
    end = STREAM + 4096
    del b[end:end + 5]
    for nth in range(2):
        at = xls_record(0x0085, nth)
        struct.pack_into("<I", b, at + 4, struct.unpack_from("<I", b, at + 4)[0] + 5)
    with open(name, "wb") as f:
        f.write(bytes(b))

xls_split_eighth("xls_sst_split_half_character.xls", 0xD800, 0x00EB)

# Tables that the plain-text import took silently in a wrong shape.
# tests/app/test_files.cpp holds what each must give.
def write_bytes(name, data):
    with open(name, "wb") as f:
        f.write(data)

# A comma-separated table with one stray tab in a note: read as
# tab-separated, a table of one column of whole lines.
write("text_stray_tab.csv", "Taxon,Bed,Count,Note\r\nA. costata,3,12,ribs worn\r\nB. minor,3,5,two\tvalves\r\n"
      "C. major,4,7,whole\r\nD. nana,4,2,\r\n")
# A title without a comma above a comma-separated table: guessed
# tab-separated and refused without a word about commas.
write("text_title_no_comma.csv", "Ammonite counts of bed 3\r\nTaxon,Bed,Count\r\nA. costata,3,12\r\nB. minor,3,5\r\n")
# Files of one line: an empty table with the values in the names row.
write("text_one_line.csv", "1,2,3\r\n")
write("text_one_value.txt", "42")
write("text_one_line_semicolons.csv", "a;b;c\r\n")
# Semicolons and decimal commas: Comma chosen by hand cut the numbers.
write("text_semicolons.csv", "Taxon;Count;Depth\r\nAmmonites costata;12,5;3,2\r\nBaculites sp.;7;4,75\r\n")
# As R writes a table with missing values: "NA" stayed a text the analyses
# refuse, without a word at import.
write("text_r_na.csv", '"","Ca","Mg","K"\n"1",2.5,NA,1\n"2",NA,3.1,2\n"3",1.5,2,NA\n')
# UTF-8 names with one line of Windows-1252 after the first 64 KB: the
# whole file was read as Windows-1252, every name garbled.
write_bytes("text_latin1_after_64k.csv", b"Name,Value\r\n" +
            b"".join(("r\u00e9%d,%d\r\n" % (k, k)).encode("utf-8") for k in range(7000)) +
            "Z\u00fcrich,7000\r\n".encode("latin-1"))
