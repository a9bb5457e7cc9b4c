# Makes openpyxl_types.xlsx with openpyxl (/usr/bin/python3, python3-openpyxl
# 3.x): a workbook as a spreadsheet program writes it, with shared strings,
# numbers of several shapes, booleans and texts that need escaping. Run in
# this folder.
import openpyxl

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Counts"
rows = [
    ["", "Depth", "Taxon A", "Note"],
    ["S1", 1.25, 3, "Smith, J."],
    ["S2", -0.5, 1e-3, "a & b <c>"],
    ["S3", 12345678901, True, "Zo\u00eb \u20ac"],
    ["S4", 2.5e-10, False, "007"],
]
for r in rows:
    ws.append(r)
ws["F7"] = " two\nlines "
wb.create_sheet("Second")["A1"] = "not read"
wb.save("openpyxl_types.xlsx")

# workbook_shared.xlsx: the shared-string table that other spreadsheet
# programs write, with rich-text runs, a phonetic run (left out when read),
# a _xHHHH_ escape, a namespace prefix and a cell without a reference.
import zipfile

with zipfile.ZipFile("workbook_shared.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr("xl/workbook.xml", '<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="Data" sheetId="7" r:id="rId3"/></x:sheets></x:workbook>')
    z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/data.xml"/></Relationships>')
    z.writestr("xl/sharedStrings.xml", '<?xml version="1.0"?><x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3"><x:si><x:t>plain</x:t></x:si><x:si><x:r><x:rPr><x:b/></x:rPr><x:t>bold </x:t></x:r><x:r><x:t xml:space="preserve">and not</x:t></x:r><x:rPh sb="0" eb="1"><x:t>PHONETIC</x:t></x:rPh></x:si><x:si><x:t>tab_x0009_here</x:t></x:si><x:si/></x:sst>')
    z.writestr("xl/worksheets/data.xml", '<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="2"><x:c r="B2" t="s"><x:v>0</x:v></x:c><x:c t="s"><x:v>1</x:v></x:c><x:c r="E2" t="s"><x:v>2</x:v></x:c></x:row><x:row><x:c r="A3"><x:f>1+1</x:f><x:v>2</x:v></x:c><x:c r="B3" t="str"><x:v>formula text</x:v></x:c><x:c r="C3" t="e"><x:v>#DIV/0!</x:v></x:c><x:c r="D3" t="s"><x:v>3</x:v></x:c><!-- <x:c r="E3"><x:v>9</x:v></x:c> --><x:c r="F3"><x:v><![CDATA[4.5]]></x:v></x:c></x:row></x:sheetData></x:worksheet>')
