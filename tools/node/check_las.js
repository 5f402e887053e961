// Reads a LAS file written in code page 866 with las-js, an independent
// LAS 2.0 reader, and prints what it understood, one item a line:
//   version <n> / wrap <bool> / header A|B|... / rows <n> / row <i> v|v|...
//   well MNEM=value|unit|description / curve MNEM=value|unit|description
//   stripped <rows without null values>
const fs = require('fs');
const { Las } = require('las-js');

async function main() {
  const bytes = fs.readFileSync(process.argv[2]);
  // las-js reads text; the header blocks are in code page 866.
  const text = new TextDecoder('ibm866').decode(bytes);
  const las = new Las(text, { loadFile: false });
  const out = [];
  out.push('version ' + (await las.version()));
  out.push('wrap ' + (await las.wrap()));
  out.push('header ' + (await las.header()).join('|'));
  const data = await las.data();
  out.push('rows ' + data.length);
  data.forEach((row, i) => out.push('row ' + i + ' ' + row.join('|')));
  for (const [k, v] of Object.entries(await las.wellParams()))
    out.push('well ' + k + '=' + v.value + '|' + v.unit + '|' + v.description);
  for (const [k, v] of Object.entries(await las.curveParams()))
    out.push('curve ' + k + '=' + v.value + '|' + v.unit + '|' + v.description);
  out.push('stripped ' + (await las.dataStripped()).length);
  process.stdout.write(out.join('\n') + '\n');
}

main().catch((e) => {
  process.stderr.write(String((e && e.stack) || e) + '\n');
  process.exit(1);
});
