// The peer side of bench/graphql-introspection-vs-graphql-js.sh: graphql-js
// reads the same introspection answer, text to schema (JSON.parse, then
// buildClientSchema), WARMUP times unmeasured and then ITERATIONS times in one
// process. With 0 and 1 the one measured read is the process's first.
//
// Usage: node graphql-js-build-client-schema.cjs FILE WARMUP ITERATIONS
// Prints "<median ms text to schema> <median ms buildClientSchema alone>
// <types> <operations>", types without the introspection ones.
'use strict';
const fs = require('fs');
const { buildClientSchema } = require('graphql');

const [file, warmupText, iterationsText] = process.argv.slice(2);
const warmup = Number(warmupText || 5);
const iterations = Number(iterationsText || 15);
const text = fs.readFileSync(file, 'utf8');

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

let schema = null;
for (let i = 0; i < warmup; ++i)
    schema = buildClientSchema(JSON.parse(text).data);
const whole = [];
const buildOnly = [];
for (let i = 0; i < iterations; ++i) {
    const start = process.hrtime.bigint();
    const answer = JSON.parse(text);
    const parsed = process.hrtime.bigint();
    schema = buildClientSchema(answer.data);
    const end = process.hrtime.bigint();
    whole.push(Number(end - start) / 1e6);
    buildOnly.push(Number(end - parsed) / 1e6);
}
const types = Object.keys(schema.getTypeMap()).filter((name) => !name.startsWith('__')).length;
const operations = [schema.getQueryType(), schema.getMutationType(), schema.getSubscriptionType()]
    .filter(Boolean)
    .reduce((sum, root) => sum + Object.keys(root.getFields()).length, 0);
console.log(`${median(whole).toFixed(3)} ${median(buildOnly).toFixed(3)} ${types} ${operations}`);
