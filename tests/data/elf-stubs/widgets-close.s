@ Import stub for WidgetClose: calls through the address slot the loader fills.
@ The symbol table carries the description: the marker, the imported
@ name, then the DLL name with the ordinal in hexadecimal at its end.
	.syntax	unified
	.arm
	.text
	.globl	"theImportedSymbol"
	.globl	"WidgetClose"
	.globl	"#<DLL>widgets.dll:2"
	.type	"WidgetClose", %function
"theImportedSymbol":
"WidgetClose":
	ldr	ip, 1f
	ldr	pc, [ip]
1:	.word	"#<DLL>widgets.dll:2"
	.size	"WidgetClose", . - "WidgetClose"

	.data
	.align	2
"#<DLL>widgets.dll:2":
	.word	0
