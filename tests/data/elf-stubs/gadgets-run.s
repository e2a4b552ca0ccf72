@ Import stub for GadgetRun: calls through the address slot the loader fills.
@ The symbol table carries the description: the marker, the imported
@ name, then the DLL name with the ordinal in hexadecimal at its end.
	.syntax	unified
	.arm
	.text
	.globl	"theImportedSymbol"
	.globl	"GadgetRun"
	.globl	"#<DLL>gadgets.dll:1A"
	.type	"GadgetRun", %function
"theImportedSymbol":
"GadgetRun":
	ldr	ip, 1f
	ldr	pc, [ip]
1:	.word	"#<DLL>gadgets.dll:1A"
	.size	"GadgetRun", . - "GadgetRun"

	.data
	.align	2
"#<DLL>gadgets.dll:1A":
	.word	0
