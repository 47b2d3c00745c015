// Runs the glTF validator on one .glb: node validate.js <validator dir> <file>.
// Prints "errors=N warnings=N" and one line per message; exit 0 when the
// validator ran, 2 when it could not.
const fs = require('fs');
const validator = require(process.argv[2]);
const bytes = new Uint8Array(fs.readFileSync(process.argv[3]));
validator.validateBytes(bytes).then(report => {
  const issues = report.issues;
  console.log(`errors=${issues.numErrors} warnings=${issues.numWarnings}`);
  for (const m of issues.messages)
    console.log(`${m.severity} ${m.code} ${m.pointer || ''} ${m.message}`);
}).catch(error => {
  console.log('validator failed: ' + error);
  process.exit(2);
});
