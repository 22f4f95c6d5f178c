#!/usr/bin/env python3
"""Checks JSON documents against a JSON Schema, with only the standard library.

Usage: validate_json.py SCHEMA FILE...   (exit 1 and one line per fault when a file fails)

Knows the keywords that docs/json-schema.json uses: type, enum, const, properties, required,
additionalProperties, items, minItems, maxItems, minimum, pattern, $ref (within the schema),
oneOf, allOf, not, if/then/else. A keyword it does not know is an error, so that the schema
cannot grow past what is checked.
"""
import json
import re
import sys

KNOWN = {"$schema", "$id", "$defs", "title", "description", "type", "enum", "const",
         "properties", "required", "additionalProperties", "items", "minItems", "maxItems",
         "minimum", "pattern", "$ref", "oneOf", "allOf", "not", "if", "then", "else"}

TYPES = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}


class Validator:
    def __init__(self, root):
        self.root = root

    def resolve(self, ref):
        if not ref.startswith("#/"):
            raise ValueError("only local references: " + ref)
        node = self.root
        for part in ref[2:].split("/"):
            node = node[part]
        return node

    def errors(self, value, schema, where="$"):
        unknown = set(schema) - KNOWN
        if unknown:
            raise ValueError("schema keywords not checked: %s" % sorted(unknown))
        out = []
        if "$ref" in schema:
            out += self.errors(value, self.resolve(schema["$ref"]), where)
        if "type" in schema:
            kinds = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
            if not any(TYPES[k](value) for k in kinds):
                return out + ["%s: %r is not %s" % (where, value, " or ".join(kinds))]
        if "enum" in schema and value not in schema["enum"]:
            out.append("%s: %r is not one of %s" % (where, value, schema["enum"]))
        if "const" in schema and value != schema["const"]:
            out.append("%s: %r is not %r" % (where, value, schema["const"]))
        if "minimum" in schema and TYPES["number"](value) and value < schema["minimum"]:
            out.append("%s: %r is below %r" % (where, value, schema["minimum"]))
        if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
            out.append("%s: %r does not match %s" % (where, value, schema["pattern"]))
        if isinstance(value, dict):
            props = schema.get("properties", {})
            for name in schema.get("required", []):
                if name not in value:
                    out.append("%s: lacks %r" % (where, name))
            for name, member in value.items():
                if name in props:
                    out += self.errors(member, props[name], "%s.%s" % (where, name))
                elif schema.get("additionalProperties") is False:
                    out.append("%s: %r is not in the schema" % (where, name))
                elif isinstance(schema.get("additionalProperties"), dict):
                    out += self.errors(member, schema["additionalProperties"], "%s.%s" % (where, name))
        if isinstance(value, list):
            if "minItems" in schema and len(value) < schema["minItems"]:
                out.append("%s: fewer than %d items" % (where, schema["minItems"]))
            if "maxItems" in schema and len(value) > schema["maxItems"]:
                out.append("%s: more than %d items" % (where, schema["maxItems"]))
            if "items" in schema:
                for i, item in enumerate(value):
                    out += self.errors(item, schema["items"], "%s[%d]" % (where, i))
        for sub in schema.get("allOf", []):
            out += self.errors(value, sub, where)
        if "oneOf" in schema:
            passing = [s for s in schema["oneOf"] if not self.errors(value, s, where)]
            if len(passing) != 1:
                out.append("%s: matches %d of the oneOf schemas, not 1" % (where, len(passing)))
        if "not" in schema and not self.errors(value, schema["not"], where):
            out.append("%s: matches a schema it must not" % where)
        if "if" in schema:
            branch = "then" if not self.errors(value, schema["if"], where) else "else"
            if branch in schema:
                out += self.errors(value, schema[branch], where)
        return out


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    validator = Validator(json.load(open(sys.argv[1])))
    failed = False
    for path in sys.argv[2:]:
        try:
            document = json.load(open(path))
        except ValueError as e:
            print("%s: not JSON: %s" % (path, e))
            failed = True
            continue
        for line in validator.errors(document, validator.root):
            print("%s: %s" % (path, line))
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
