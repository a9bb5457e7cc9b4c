# Makes workbook_dimension_*.xlsx (python3, zipfile only): one table of 60
# rows by 3 columns (A1:C60, numbers) whose sheet part declares its extent
# truly ("true"), as a smaller range than its cells fill ("short"), as a
# larger one ("long"), as the whole of a spreadsheet ("huge"), or not at
# all ("none"). Run in this folder.
import zipfile

WORKBOOK = ('<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
            '<sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>')
RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
        'Target="worksheets/sheet1.xml"/></Relationships>')

rows = []
for r in range(1, 61):
    cells = ''.join('<c r="%s%d"><v>%s</v></c>' % (col, r, (r * 7 + k * 3) / 4) for k, col in enumerate("ABC"))
    rows.append('<row r="%d">%s</row>' % (r, cells))
data = '<sheetData>' + ''.join(rows) + '</sheetData>'

for name, ref in [("true", "A1:C60"), ("short", "A1:B10"), ("long", "A1:E80"), ("huge", "A1:XFD1048576"),
                  ("none", None)]:
    dimension = '' if ref is None else '<dimension ref="%s"/>' % ref
    sheet = ('<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
             dimension + data + '</worksheet>')
    with zipfile.ZipFile("workbook_dimension_%s.xlsx" % name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", RELS)
        z.writestr("xl/worksheets/sheet1.xml", sheet)
